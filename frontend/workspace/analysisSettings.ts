// Every setting of the workspace that affects a number, as an analysis file records it for one image.
import type { BackgroundMethod, Polarity, QuantMode } from "../engine-adapter/types";
import type { GlobalThresholdMethod, WorkspaceState } from "./workspaceState";

export interface AnalysisSettings {
  polarity: Polarity;
  thresholdMethod: GlobalThresholdMethod;
  sensitivity: number;
  enhanceFaint: boolean;
  margin: number;
  defaultRadius: number;
  backgroundMethod: BackgroundMethod;
  /** The radius in effect. */
  rollingBallRadius: number;
  rollingBallRadiusAuto: boolean;
  quantMode: QuantMode;
}

/** The settings of `state`, with the rolling-ball radius in effect. */
export function analysisSettingsOf(state: WorkspaceState, rollingBallRadius: number): AnalysisSettings {
  return {
    polarity: state.polarity,
    thresholdMethod: state.thresholdMethod,
    sensitivity: state.sensitivity,
    enhanceFaint: state.enhanceFaint,
    margin: state.margin,
    defaultRadius: state.defaultRadius,
    backgroundMethod: state.backgroundMethod,
    rollingBallRadius,
    rollingBallRadiusAuto: state.rollingBallRadiusAuto,
    quantMode: state.quantMode,
  };
}
