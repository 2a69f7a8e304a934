import { describe, expect, it, vi } from "vitest";
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import { discRaster } from "../engine-adapter/rasters.fixture";
import { freshEngine } from "../engine-adapter/realEngine.fixture";
import type { GrayImage, RoiResult } from "../engine-adapter/types";
import type { Roi } from "../model/roi";
import { withRoiChanged } from "../workspace/roiEdits";
import { createQuantificationRun, quantify, type QuantificationInputs } from "./quantificationRun";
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

  it("takes another run's results for the inputs it has just measured, and measures any others itself", () => {
    const { engine, quantify } = countingEngine();
    const table = createQuantificationRun();
    const restoreCopy = createQuantificationRun();
    const first = inputs(engine);
    const results = table(first);
    expect(restoreCopy({ ...first, settings: { ...first.settings } })).toBe(results);
    expect(quantify).toHaveBeenCalledTimes(1);
    const moved = { ...first, polarity: "light-on-dark" as const };
    expect(restoreCopy(moved)).not.toBe(results);
    expect(table(moved)).toBe(restoreCopy(moved));
    expect(quantify).toHaveBeenCalledTimes(2);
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

/** A record with every number as the bits of its value, so that equality is equality to the last bit. */
function bitsOf(record: RoiResult): Record<string, unknown> {
  const view = new DataView(new ArrayBuffer(8));
  return Object.fromEntries(
    Object.entries(record).map(([field, value]) => {
      if (typeof value !== "number") return [field, value];
      view.setFloat64(0, value);
      return [field, view.getBigUint64(0)];
    }),
  );
}

describe("the quantification run following edits of a few ROIs", () => {
  // A shaded membrane (brighter to the left) with dots of uneven levels, so that signals differ and
  // the strongest ROI changes as ROIs move; inverted for light spots.
  const width = 160;
  const height = 100;
  const gray = discRaster(width, height, [{ cx: 30, cy: 30, radius: 9 }, { cx: 80, cy: 30, radius: 9 }, { cx: 130, cy: 60, radius: 12 }], 0, 1);
  for (let index = 0; index < gray.length; index++) {
    const x = index % width;
    gray[index] = gray[index] === 1 ? 40 + (index % 7) * 20 : 250 - x / 2;
  }
  const shaded: GrayImage = { gray, width, height };
  const inverted: GrayImage = { gray: gray.map((level) => 255 - level), width, height };
  const layout = [roi(1, { cx: 30, cy: 30 }), roi(2, { cx: 80, cy: 30 }), roi(3, { cx: 130, cy: 60, radius: 12 }), roi(4, { cx: 60, cy: 80 })];
  const moved = (list: readonly Roi[], id: number, change: Partial<Roi>) => withRoiChanged(list, id, () => change);
  /** Edits one after the other, each on the list the one before made. */
  const EDITS: Array<[string, (list: readonly Roi[]) => Roi[]]> = [
    ["the strongest ROI slides off its dot", (list) => moved(list, 1, { cx: 36.5 })],
    ["further, so another becomes the strongest", (list) => moved(list, 1, { cx: 44, cy: 33.25 })],
    ["back onto its dot", (list) => moved(list, 1, { cx: 30, cy: 30 })],
    ["a weak ROI onto a dot", (list) => moved(list, 4, { cx: 80.5, cy: 31 })],
    ["an ROI partly out of the image", (list) => moved(list, 3, { cx: 155, cy: 95 })],
    ["an ROI wholly out of the image", (list) => moved(list, 2, { cx: -40, cy: 30 })],
    ["an ROI resized", (list) => moved(list, 3, { radius: 7 })],
    ["two ROIs at once", (list) => moved(moved(list, 1, { cx: 31 }), 4, { cy: 70 })],
    ["only a type changed", (list) => moved(list, 2, { type: "standard" })],
    ["an ROI deleted", (list) => list.filter((roi) => roi.id !== 4)],
    ["every ROI on empty membrane", (list) => list.map((roi) => ({ ...roi, cy: 90, radius: 5 }))],
    ["one back onto a dot", (list) => moved(list, 1, { cx: 30, cy: 30, radius: 9 })],
  ];
  const SETTINGS: Array<[string, Partial<QuantificationInputs>]> = [
    ["annular, dark spots", {}],
    ["annular, light spots", { polarity: "light-on-dark", grayImage: inverted }],
    ["rolling ball, optical density", { settings: { quantMode: "od", backgroundMethod: "rolling-ball", rollingBallRadius: 20, saturationWarnPercent: 5 } }],
  ];

  it.each(SETTINGS)("gives the records of a run over the whole list, bit for bit (%s)", (_, changes) => {
    const { engine } = freshEngine();
    const run = createQuantificationRun();
    let rois: readonly Roi[] = layout;
    const base = runInputs({ grayImage: shaded, rois: layout, engine, ...changes });
    run(base);
    for (const [edit, apply] of EDITS) {
      rois = apply(rois);
      const next = { ...base, rois };
      const whole = quantify(next, () => {});
      expect(whole.length, edit).toBe(rois.length);
      expect(run(next).map(bitsOf), edit).toEqual(whole.map(bitsOf));
    }
  });
});
