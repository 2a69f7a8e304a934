import { describe, expect, it, vi } from "vitest";
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import { discRaster } from "../engine-adapter/rasters.fixture";
import { freshEngine } from "../engine-adapter/realEngine.fixture";
import type { GrayImage } from "../engine-adapter/types";
import { createQuantificationRun, type QuantificationInputs } from "./quantificationRun";
import { roi, runInputs } from "./results.fixture";

const WIDTH = 120;
const HEIGHT = 80;
const grayImage: GrayImage = {
  gray: discRaster(WIDTH, HEIGHT, [{ cx: 40, cy: 40, radius: 10 }], 200, 100),
  width: WIDTH,
  height: HEIGHT,
};

/** The real engine, with its quantify calls counted. */
function countingEngine() {
  const { engine } = freshEngine();
  const quantify = vi.spyOn(engine, "quantify");
  return { engine, quantify };
}

function inputs(engine: AnalysisEngine | null, changes: Partial<QuantificationInputs> = {}): QuantificationInputs {
  return runInputs({ grayImage, rois: [roi(1, { cx: 40, cy: 40 }), roi(2, { cx: 80, cy: 40 })], engine, ...changes });
}

describe("the quantification run", () => {
  it("measures the ROI list on the grey raster with the workspace's settings", () => {
    const { engine } = countingEngine();
    const results = createQuantificationRun()(inputs(engine, { settings: { ...inputs(null).settings, quantMode: "od" } }));
    expect(results.map(({ id, mean, background, corrected, relativePercent }) => ({ id, mean, background, corrected, relativePercent }))).toEqual([
      { id: 1, mean: 100, background: 200, corrected: 100, relativePercent: 100 },
      { id: 2, mean: 200, background: 200, corrected: 0, relativePercent: 0 },
    ]);
    expect(results[0]?.od).toBeCloseTo(Math.log10(2.55), 6);
  });

  it.each([
    ["without a grey raster", { grayImage: null }],
    ["without ROIs", { rois: [] }],
  ])("gives no results and calls no engine %s", (_, changes) => {
    const { engine, quantify } = countingEngine();
    expect(createQuantificationRun()(inputs(engine, changes))).toEqual([]);
    expect(quantify).not.toHaveBeenCalled();
  });

  it("gives no results before the engine is ready and runs at once when it becomes ready", () => {
    const { engine, quantify } = countingEngine();
    const run = createQuantificationRun();
    const waiting = inputs(null);
    expect(run(waiting)).toEqual([]);
    expect(run({ ...waiting, engine })).toHaveLength(2);
    expect(quantify).toHaveBeenCalledTimes(1);
  });

  it("calls the engine once per change of an input, and not again for unchanged inputs", () => {
    const { engine, quantify } = countingEngine();
    const run = createQuantificationRun();
    const first = inputs(engine);
    const changes: Array<Partial<QuantificationInputs>> = [
      { rois: [roi(1, { cx: 41, cy: 40 }), roi(2, { cx: 80, cy: 40 })] },
      { polarity: "light-on-dark" },
      { settings: { ...first.settings, quantMode: "od" } },
      { settings: { ...first.settings, backgroundMethod: "rolling-ball" } },
      { settings: { ...first.settings, rollingBallRadius: 31 } },
      { settings: { ...first.settings, saturationWarnPercent: 4 } },
      { grayImage: { ...grayImage } },
    ];
    const results = run(first);
    expect(run({ ...first, settings: { ...first.settings } })).toBe(results);
    expect(quantify).toHaveBeenCalledTimes(1);
    for (const change of changes) {
      const changed = { ...first, ...change };
      run(changed);
      run(changed);
    }
    expect(quantify).toHaveBeenCalledTimes(1 + changes.length);
  });

  it("reports a failing call in one line and gives no results; the next change runs again", () => {
    const { engine } = countingEngine();
    const failure = new Error("out of engine memory");
    vi.spyOn(engine, "quantify").mockImplementationOnce(() => {
      throw failure;
    });
    const report = vi.fn();
    const run = createQuantificationRun(report);
    const failing = inputs(engine);
    expect(run(failing)).toEqual([]);
    expect(run(failing)).toEqual([]);
    expect(report.mock.calls).toEqual([["Quantification failed: Error: out of engine memory"]]);
    expect(run({ ...failing, polarity: "light-on-dark" })).toHaveLength(2);
  });
});
