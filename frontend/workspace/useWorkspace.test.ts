import { describe, expect, it } from "vitest";
import type { Roi } from "../workspace/roi";
import type { WorkspaceModel } from "../workspace/useWorkspace";
import { createInitialWorkspaceState, type WorkspaceState } from "../workspace/workspaceState";
import { roi } from "./results.fixture";
import { quantificationInputs } from "./useQuantificationRun";

function model(rois: Roi[], changes: Partial<WorkspaceState> = {}): WorkspaceModel {
  const noop = () => undefined;
  return {
    state: { ...createInitialWorkspaceState([]), ...changes },
    setState: noop,
    rois: { value: rois, canUndo: false, canRedo: false, set: noop, setTransient: noop, undo: noop, redo: noop, reset: noop },
    selectedRoiRadius: null,
  };
}

describe("what the quantification run reads from the workspace", () => {
  it("takes the ROI list, polarity, settings and the configured saturation threshold", () => {
    const rois = [roi(1)];
    const config = createInitialWorkspaceState([]).config;
    const inputs = quantificationInputs(
      model(rois, {
        polarity: "light-on-dark",
        quantMode: "od",
        backgroundMethod: "rolling-ball",
        rollingBallRadiusAuto: false,
        rollingBallRadius: 17,
        config: { ...config, qc: { ...config.qc, saturationWarnPercent: 7.5 } },
      }),
    );
    expect(inputs.rois).toBe(rois);
    expect(inputs).toMatchObject({
      polarity: "light-on-dark",
      settings: { quantMode: "od", backgroundMethod: "rolling-ball", rollingBallRadius: 17, saturationWarnPercent: 7.5 },
    });
  });

  it("measures a changed list with the automatic radius it brings, before the workspace has adopted it", () => {
    // The state still holds the radius of the earlier list (3 × 20).
    const inputs = quantificationInputs(model([roi(1, { radius: 33.4 })], { rollingBallRadiusAuto: true, rollingBallRadius: 60 }));
    expect(inputs.settings.rollingBallRadius).toBe(100);
  });
});
