import { describe, expect, it } from "vitest";
import { createInitialWorkspaceState } from "./workspaceState";
import { quantificationInputs } from "./useWorkspace";
import { roiAt, workspaceWith } from "./workspace.fixture";

describe("what the quantification run reads from the workspace", () => {
  it("takes the ROI list, polarity, settings and the configured saturation threshold", () => {
    const config = createInitialWorkspaceState([]).config;
    const workspace = workspaceWith([roiAt(1, 40, 40)], {
      polarity: "light-on-dark",
      quantMode: "od",
      backgroundMethod: "rolling-ball",
      rollingBallRadiusAuto: false,
      rollingBallRadius: 17,
      config: { ...config, qc: { ...config.qc, saturationWarnPercent: 7.5 } },
    });
    const inputs = quantificationInputs(workspace);
    expect(inputs.rois).toBe(workspace.rois);
    expect(inputs).toMatchObject({
      polarity: "light-on-dark",
      settings: { quantMode: "od", backgroundMethod: "rolling-ball", rollingBallRadius: 17, saturationWarnPercent: 7.5 },
    });
  });

  it("measures with the automatic radius of the list itself while the automatic flag is on, whatever radius is stored", () => {
    const inputs = quantificationInputs(workspaceWith([roiAt(1, 40, 40, 33.4)], { rollingBallRadiusAuto: true, rollingBallRadius: 60 }));
    expect(inputs.settings.rollingBallRadius).toBe(100);
  });
});
