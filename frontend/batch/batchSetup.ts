// What batch mode takes from the workspace when it opens: the ROI layout, the quantification
// settings, and the settings an analysis file records for each image.
import { roiRecord, type Roi } from "../model/roi";
import type { WorkspaceSnapshot } from "../workspace/workspaceStore";
import { analysisSettingsOf, type AnalysisSettings } from "../workspace/analysisSettings";
import { effectiveRollingBallRadius } from "../workspace/workspaceState";
import type { BatchSetup } from "./batchRun";

export interface BatchWorkspaceSetup extends BatchSetup {
  /** The recorded settings but the polarity, which each image has its own of. */
  recordSettings: Omit<AnalysisSettings, "polarity">;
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
    recordSettings: withoutPolarity(analysisSettingsOf(state, rollingBallRadius)),
  };
}

/** The settings but the polarity, which each batch image has its own of. */
export function withoutPolarity({ polarity: _, ...others }: AnalysisSettings): Omit<AnalysisSettings, "polarity"> {
  return others;
}
