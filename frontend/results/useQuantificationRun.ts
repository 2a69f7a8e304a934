// Binds the quantification run to the workspace: the results of the state being drawn.
import { useState } from "react";
import type { RoiResult } from "../engine-adapter/types";
import type { WorkspaceModel } from "../workspace/useWorkspace";
import { automaticRollingBallRadius } from "../workspace/workspaceState";
import { createQuantificationRun, type QuantificationInputs } from "./quantificationRun";

/** What the run reads from the workspace. */
export function quantificationInputs({ state, rois }: WorkspaceModel): QuantificationInputs {
  // The workspace adopts the automatic radius in an effect after the ROI list has changed; taking
  // it here already keeps a changed list from being measured once with the stale radius.
  const rollingBallRadius = state.rollingBallRadiusAuto
    ? automaticRollingBallRadius(rois.value, state.defaultRadius)
    : state.rollingBallRadius;
  return {
    grayImage: state.grayImage,
    rois: rois.value,
    polarity: state.polarity,
    settings: {
      quantMode: state.quantMode,
      backgroundMethod: state.backgroundMethod,
      rollingBallRadius,
      saturationWarnPercent: state.config.qc.saturationWarnPercent,
    },
    engine: state.engine,
  };
}

/** Runs quantification synchronously while the changed state is drawn. */
export function useQuantificationRun(workspace: WorkspaceModel): readonly RoiResult[] {
  const [run] = useState(() => createQuantificationRun());
  return run(quantificationInputs(workspace));
}
