import { describe, expect, it } from "vitest";
import { BUILT_IN_ANALYSIS_CONFIG, loadAnalysisConfig, type AnalysisConfig } from "./analysisConfig";
import type { Roi } from "../model/roi";
import {
  automaticRollingBallRadius,
  effectiveRollingBallRadius,
  typedRollingBallRadius,
  createInitialWorkspaceState,
  selectedRoiRadius,
  withLoadedConfig,
} from "./workspaceState";

const roi = (id: number, radius: number): Roi => ({ id, cx: 10 * id, cy: 5, radius, type: "sample" });

describe("workspace state", () => {
  it("starts every setting with a configured default at that default", () => {
    const state = createInitialWorkspaceState([]);
    const { detection, roi } = state.config;
    expect(state.config).toBe(BUILT_IN_ANALYSIS_CONFIG);
    expect([state.sensitivity, state.thresholdMethod, state.defaultRadius, state.margin]).toEqual([
      detection.defaultSensitivity,
      detection.defaultThresholdMethod,
      roi.defaultRadiusPx,
      roi.defaultMarginFraction,
    ]);
    // Adopting the same record again finds nothing the user changed and so changes nothing.
    expect(withLoadedConfig(state, BUILT_IN_ANALYSIS_CONFIG)).toEqual(state);
  });

  it("starts with the automatic rolling-ball radius of an empty list in effect, not the configured fallback", () => {
    const state = createInitialWorkspaceState([]);
    expect(state.rollingBallRadiusAuto).toBe(true);
    expect(effectiveRollingBallRadius(state, [])).toBe(automaticRollingBallRadius([], state.defaultRadius));
    expect(effectiveRollingBallRadius(state, [])).not.toBe(state.config.qc.defaultRollingBallRadiusPx);
    // Typing a radius later replaces the stored one; until then it holds the value shown at start.
    expect(state.rollingBallRadius).toBe(effectiveRollingBallRadius(state, []));
  });

  it("starts without an image, tool scratch state, an engine or anything in progress", () => {
    const state = createInitialWorkspaceState([]);
    const absent = [
      state.imageData,
      state.pixels,
      state.grayImage,
      state.selectedRoiId,
      state.guideLines,
      state.cropRect,
      state.preCropImage,
      state.engine,
      state.engineFailureReason,
      state.rotationBaseImage,
      state.activeRecentImageId,
      state.gridConfig.originX,
      state.gridConfig.originY,
      state.gridConfig.endX,
      state.gridConfig.endY,
    ];
    expect(absent.every((value) => value === null)).toBe(true);
    expect([state.detecting, state.rotating, state.advancedOpen]).toEqual([false, false, false]);
    expect([state.mode, state.engineStatus, state.recentImages]).toEqual(["select", "idle", []]);
  });

  it("starts with the plain view and the choices a first run offers", () => {
    const state = createInitialWorkspaceState([]);
    expect([state.viewZoom, state.viewContrast, state.viewBrightness, state.appliedRotation, state.previewRotation]).toEqual([1, 1, 1, 0, 0]);
    expect([state.polarity, state.enhanceFaint, state.backgroundMethod, state.quantMode]).toEqual(["dark-on-light", true, "annular", "grayscale"]);
    expect([state.gridConfig.rows, state.gridConfig.cols]).toEqual([8, 12]);
  });

  it("starts with the templates it is given", () => {
    const templates = [{ name: "plate", rois: [], defaultRadius: 12, createdAt: 1 }];
    expect(createInitialWorkspaceState(templates).templates).toBe(templates);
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
