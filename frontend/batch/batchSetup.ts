// What batch mode takes from the workspace when it opens: the ROI layout, the quantification
// settings, and the settings an analysis file records for each image.
import type { BackgroundMethod, Polarity, QuantMode } from "../engine-adapter/types";
import { roiRecord, type Roi } from "../model/roi";
import type { WorkspaceSnapshot } from "../workspace/workspaceStore";
import { effectiveRollingBallRadius, type GlobalThresholdMethod } from "../workspace/workspaceState";
import type { BatchSetup } from "./batchRun";

/** Every setting that affects a number, as an analysis file records it for one image. */
export interface ImageRecordSettings {
  polarity: Polarity;
  thresholdMethod: GlobalThresholdMethod;
  sensitivity: number;
  enhanceFaint: boolean;
  margin: number;
  defaultRadius: number;
  backgroundMethod: BackgroundMethod;
  rollingBallRadius: number;
  rollingBallRadiusAuto: boolean;
  quantMode: QuantMode;
}

export interface BatchWorkspaceSetup extends BatchSetup {
  /** The recorded settings but the polarity, which each image has its own of. */
  recordSettings: Omit<ImageRecordSettings, "polarity">;
}

/** The batch's setup from the workspace as it stands. */
export function batchSetupFrom({ state, rois }: WorkspaceSnapshot): BatchWorkspaceSetup {
  const rollingBallRadius = effectiveRollingBallRadius(state, rois);
  const layout: Roi[] = rois.map(roiRecord);
  return {
    layout,
    polarity: state.polarityDecidedBy === "user" ? state.polarity : null,
    settings: {
      quantMode: state.quantMode,
      backgroundMethod: state.backgroundMethod,
      rollingBallRadius,
      saturationWarnPercent: state.config.qc.saturationWarnPercent,
    },
    maxSide: state.config.roi.maxImageDimensionPx,
    recordSettings: {
      thresholdMethod: state.thresholdMethod,
      sensitivity: state.sensitivity,
      enhanceFaint: state.enhanceFaint,
      margin: state.margin,
      defaultRadius: state.defaultRadius,
      backgroundMethod: state.backgroundMethod,
      rollingBallRadius,
      rollingBallRadiusAuto: state.rollingBallRadiusAuto,
      quantMode: state.quantMode,
    },
  };
}
