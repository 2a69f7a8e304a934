import { describe, expect, it } from "vitest";
import { BUILT_IN_ANALYSIS_CONFIG, loadAnalysisConfig, type AnalysisConfig } from "./analysisConfig";
import type { Roi } from "./roi";
import {
  automaticRollingBallRadius,
  typedRollingBallRadius,
  createInitialWorkspaceState,
  selectedRoiRadius,
  withLoadedConfig,
} from "./workspaceState";

const roi = (id: number, radius: number): Roi => ({ id, cx: 10 * id, cy: 5, radius, type: "sample" });

describe("workspace state", () => {
  it("starts from the built-in defaults, with the automatic rolling-ball radius already applied", () => {
    const state = createInitialWorkspaceState([]);
    expect(state).toMatchObject({
      imageData: null,
      grayImage: null,
      selectedRoiId: null,
      mode: "select",
      polarity: "dark-on-light",
      sensitivity: 1,
      thresholdMethod: "otsu",
      enhanceFaint: true,
      detecting: false,
      defaultRadius: 20,
      margin: 0.05,
      gridConfig: { rows: 8, cols: 12, originX: null, originY: null, endX: null, endY: null },
      guideLines: null,
      cropRect: null,
      backgroundMethod: "annular",
      rollingBallRadius: 60,
      rollingBallRadiusAuto: true,
      quantMode: "grayscale",
      advancedOpen: false,
      engine: null,
      engineStatus: "idle",
      engineFailureReason: null,
      recentImages: [],
      appliedRotation: 0,
      previewRotation: 0,
      viewZoom: 1,
      viewContrast: 1,
      viewBrightness: 1,
    });
    expect(state.config).toBe(BUILT_IN_ANALYSIS_CONFIG);
  });

  it("the built-in configuration loader yields the built-in record", async () => {
    expect(await loadAnalysisConfig()).toBe(BUILT_IN_ANALYSIS_CONFIG);
  });

  it("a loaded configuration replaces only the settings that still hold the built-in defaults", () => {
    const loaded: AnalysisConfig = {
      ...BUILT_IN_ANALYSIS_CONFIG,
      configVersion: "loaded",
      detection: { ...BUILT_IN_ANALYSIS_CONFIG.detection, defaultSensitivity: 0.7, defaultThresholdMethod: "li" },
      roi: { ...BUILT_IN_ANALYSIS_CONFIG.roi, defaultRadiusPx: 15, defaultMarginFraction: 0.1 },
      qc: { ...BUILT_IN_ANALYSIS_CONFIG.qc, defaultRollingBallRadiusPx: 80 },
    };
    const userMovedSensitivity = { ...createInitialWorkspaceState([]), sensitivity: 0.45, rollingBallRadius: 50 };
    const next = withLoadedConfig(userMovedSensitivity, loaded);
    expect(next.config).toBe(loaded);
    expect(next).toMatchObject({ sensitivity: 0.45, thresholdMethod: "li", defaultRadius: 15, margin: 0.1, rollingBallRadius: 80 });
    // The automatic radius (60) is not the built-in default (50), so it stays.
    expect(withLoadedConfig(createInitialWorkspaceState([]), loaded).rollingBallRadius).toBe(60);
  });

  it.each<[string, Roi[], number, number]>([
    ["no ROIs: three times the default radius", [], 20, 60],
    ["largest radius 33.4", [roi(1, 10), roi(2, 33.4), roi(3, 12)], 20, 100],
    ["largest radius 70 (upper limit)", [roi(1, 70)], 20, 200],
    ["largest radius 1.2 (lower limit)", [roi(1, 1.2), roi(2, 0.5)], 20, 5],
    ["a half rounds up: 3 × 2.5", [roi(1, 2.5)], 20, 8],
    ["ROIs count, not the default radius", [roi(1, 4)], 50, 12],
  ])("automatic rolling-ball radius, %s", (_, rois, defaultRadius, expected) => {
    expect(automaticRollingBallRadius(rois, defaultRadius)).toBe(expected);
  });

  it.each([
    ["250", 200],
    ["7.4", 7],
    ["7.5", 8],
    ["", 5],
    ["2", 5],
    ["-40", 5],
    ["abc", null],
  ])("a typed rolling-ball radius %j gives %s", (typed, radius) => {
    expect(typedRollingBallRadius(typed)).toBe(radius);
  });

  it("gives the selected ROI's radius rounded half up, and none while no ROI has the selected id", () => {
    const rois = [roi(1, 12.5), roi(4, 7.49)];
    expect(selectedRoiRadius(rois, 1)).toBe(13);
    expect(selectedRoiRadius(rois, 4)).toBe(7);
    expect(selectedRoiRadius(rois, 2)).toBeNull();
    expect(selectedRoiRadius(rois, null)).toBeNull();
  });
});
