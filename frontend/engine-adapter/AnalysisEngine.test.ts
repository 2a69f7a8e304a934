import { describe, expect, it } from "vitest";
import { AnalysisEngine, EngineMemoryError, KEPT_RASTERS, keptInEngine } from "./AnalysisEngine";
import type { EngineExports } from "./engineExports";
import { discGrid, discRaster, membraneOnBench, rgbaOf } from "./rasters.fixture";
import { freshEngine, instantiateEngine } from "./realEngine.fixture";
import {
  BackgroundMethodCode,
  CircleRecord,
  ENGINE_INTERFACE_VERSION,
  ListLayout,
  listLength,
  PolarityCode,
  QuantModeCode,
  ResultRecord,
  SettingsRecord,
  ThresholdMethodCode,
  VersionRecord,
} from "./records";
import type { CurveModel, Polarity, QuantSettings, ThresholdMethod } from "./types";

/** The real engine's exports, with every block request and release recorded. */
function recordingEngine() {
  const real = instantiateEngine();
  const requested: Array<[number, number]> = [];
  const released: Array<[number, number]> = [];
  const detectCalls: number[][] = [];
  const exports: EngineExports = {
    ...real,
    fh_op_alloc: (size) => {
      const offset = real.fh_op_alloc(size);
      requested.push([offset >>> 0, size]);
      return offset;
    },
    fh_op_free: (offset, size) => {
      released.push([offset, size]);
      real.fh_op_free(offset, size);
    },
    fh_op_d: (...args) => {
      detectCalls.push(args);
      return real.fh_op_d(...args);
    },
  };
  return { engine: new AnalysisEngine(exports), requested, released, detectCalls };
}

/** A raster's bytes, width and height, as a row of a case table. */
const raster = ({ gray, width, height }: { gray: Uint8Array; width: number; height: number }) => [gray, width, height] as const;

const grayscaleSettings: QuantSettings = {
  quantMode: "grayscale",
  backgroundMethod: "annular",
  rollingBallRadius: 60,
  saturationWarnPercent: 5,
};

describe("AnalysisEngine over the real engine module", () => {
  it("reports the interface version the page was built with", () => {
    expect(freshEngine().engine.version()).toBe(ENGINE_INTERFACE_VERSION);
  });

  describe("rgbaToGrayscale", () => {
    it("converts with the engine's integer weights", () => {
      const colours = [
        [0, 36, 12],
        [0, 204, 68],
        [0, 0, 0],
        [77, 77, 77],
        [255, 255, 255],
      ] as const;
      expect(Array.from(freshEngine().engine.rgbaToGrayscale(rgbaOf(colours), 5, 1))).toEqual([23, 128, 0, 77, 255]);
    });

    it.each([
      ["one byte short", 4 * 6 - 1, 3, 2],
      ["one byte long", 4 * 6 + 1, 3, 2],
      ["no pixels", 0, 0, 5],
    ])("yields an empty raster for an RGBA array %s", (_, length, width, height) => {
      expect(freshEngine().engine.rgbaToGrayscale(new Uint8Array(length).fill(90), width, height)).toHaveLength(0);
    });
  });

  describe("detectPolarity", () => {
    const spotsInInterior = discRaster(60, 60, [{ cx: 30, cy: 30, radius: 12 }], 230, 40);
    it.each<[string, Polarity, Uint8Array, number, number]>([
      ["uniform 200", "light-on-dark", new Uint8Array(40 * 30).fill(200), 40, 30],
      ["dark spots inside a white membrane", "dark-on-light", spotsInInterior, 60, 60],
      ["2 × 5 of 50 (no interior)", "dark-on-light", new Uint8Array(10).fill(50), 2, 5],
      ["2 × 5 of 0", "light-on-dark", new Uint8Array(10), 2, 5],
      ["9 × 9 with a one-pixel light border", "dark-on-light", discRaster(9, 9, [{ cx: 4, cy: 4, radius: 3 }], 200, 10), 9, 9],
      ["a length that does not match", "dark-on-light", new Uint8Array(11).fill(0), 2, 5],
    ])("%s gives %s", (_, expected, gray, width, height) => {
      expect(freshEngine().engine.detectPolarity(gray, width, height)).toBe(expected);
    });
  });

  describe("detect", () => {
    it("sends the sensitivity as single-precision bits, the polarity and method codes, and a capacity of 1,024 records", () => {
      const { darkOnLight, lightOnDark } = PolarityCode;
      const { otsu, triangle, isodata, li, adaptive } = ThresholdMethodCode;
      const cases: Array<[Polarity | string, ThresholdMethod | string, number, number]> = [
        ["dark-on-light", "otsu", darkOnLight, otsu],
        ["light-on-dark", "triangle", lightOnDark, triangle],
        ["Dark-on-light", "isodata", lightOnDark, isodata],
        ["dark-on-light", "li", darkOnLight, li],
        ["dark-on-light", "adaptive", darkOnLight, adaptive],
        ["dark-on-light", "sauvola", darkOnLight, otsu],
        ["dark-on-light", "constructor", darkOnLight, otsu],
      ];
      const { engine, detectCalls } = recordingEngine();
      for (const [polarity, method] of cases) {
        engine.detect(new Uint8Array(100).fill(128), 10, 10, 0.65, polarity as Polarity, method as ThresholdMethod);
      }
      expect(detectCalls.map((args) => [args[5], args[6]])).toEqual(cases.map(([, , p, m]) => [p, m]));
      for (const args of detectCalls) {
        // 0.65 travels as 0.64999997615814208984375.
        expect(args[4]).toBe(0x3f266666);
        expect(args[8]).toBe(listLength(1024, CircleRecord.bytes));
      }
    });

    it("finds well separated dark discs in the row-major order of their top rows", () => {
      // The first disc lies further right but starts higher than the second.
      const discs = [
        { cx: 80, cy: 30, radius: 8 },
        { cx: 30, cy: 32, radius: 6 },
        { cx: 50, cy: 80, radius: 10 },
      ];
      const detections = freshEngine().engine.detect(discRaster(120, 110, discs), 120, 110, 1, "dark-on-light", "otsu");
      expect(detections.map((d) => d.id)).toEqual([1, 2, 3]);
      detections.forEach((detection, k) => {
        expect(Math.abs(detection.cx - discs[k]!.cx)).toBeLessThanOrEqual(0.5);
        expect(Math.abs(detection.cy - discs[k]!.cy)).toBeLessThanOrEqual(0.5);
        expect(Math.abs(detection.radius - discs[k]!.radius)).toBeLessThanOrEqual(0.5);
      });
    });

    it("returns all of 1,024 spots and none of 1,025", () => {
      const { engine } = freshEngine();
      const full = discGrid(32, 32, 16, 5);
      expect(engine.detect(full.gray, full.width, full.height, 1, "dark-on-light", "otsu")).toHaveLength(1024);
      const over = discGrid(41, 25, 16, 5);
      expect(over.discs).toHaveLength(1025);
      expect(engine.detect(over.gray, over.width, over.height, 1, "dark-on-light", "otsu")).toEqual([]);
    });
  });

  describe("quantify", () => {
    it("encodes the ROI list and the settings record exactly", () => {
      const real = instantiateEngine();
      let seen: { rois: Uint8Array; settings: Uint8Array; polarity: number; capacity: number } | undefined;
      const engine = new AnalysisEngine({
        ...real,
        fh_op_q: (...args) => {
          const memory = new Uint8Array(real.memory.buffer);
          seen = {
            rois: memory.slice(args[4], args[4] + args[5]),
            settings: memory.slice(args[6], args[6] + args[7]),
            polarity: args[8],
            capacity: args[10],
          };
          return real.fh_op_q(...args);
        },
      });
      const rois = [
        { id: 7, cx: 10.1, cy: 20.25, radius: 3, type: "standard", label: "A1" },
        { id: 9, cx: 1 / 3, cy: 0, radius: 12.5 },
      ];
      const settings: QuantSettings = { quantMode: "od", backgroundMethod: "rolling-ball", rollingBallRadius: 61, saturationWarnPercent: 4.99 };
      engine.quantify(new Uint8Array(64), 8, 8, rois, "light-on-dark", settings);

      const roiView = new DataView(seen!.rois.buffer);
      const circle = (k: number) => {
        const at = listLength(k, CircleRecord.bytes);
        return [
          roiView.getUint32(at + CircleRecord.id, true),
          roiView.getFloat32(at + CircleRecord.cx, true),
          roiView.getFloat32(at + CircleRecord.cy, true),
          roiView.getFloat32(at + CircleRecord.radius, true),
        ];
      };
      expect(seen!.rois).toHaveLength(listLength(2, CircleRecord.bytes));
      expect(roiView.getUint32(ListLayout.count, true)).toBe(2);
      expect(circle(0)).toEqual([7, Math.fround(10.1), 20.25, 3]);
      expect(circle(1)).toEqual([9, Math.fround(1 / 3), 0, 12.5]);
      const settingsView = new DataView(seen!.settings.buffer);
      expect(seen!.settings).toHaveLength(SettingsRecord.bytes);
      expect([
        settingsView.getUint32(SettingsRecord.quantMode, true),
        settingsView.getUint32(SettingsRecord.backgroundMethod, true),
        settingsView.getUint32(SettingsRecord.rollingBallRadius, true),
        settingsView.getFloat32(SettingsRecord.saturationWarnPercent, true),
      ]).toEqual([QuantModeCode.opticalDensity, BackgroundMethodCode.rollingBall, 61, Math.fround(4.99)]);
      expect(seen!.polarity).toBe(PolarityCode.lightOnDark);
      expect(seen!.capacity).toBe(listLength(2, ResultRecord.bytes));

      engine.quantify(new Uint8Array(64), 8, 8, [], "dark-on-light", grayscaleSettings);
      expect(new DataView(seen!.settings.buffer).getUint32(SettingsRecord.quantMode, true)).toBe(QuantModeCode.grayscale);
      expect(new DataView(seen!.settings.buffer).getUint32(SettingsRecord.backgroundMethod, true)).toBe(BackgroundMethodCode.annular);
      expect(seen!.polarity).toBe(PolarityCode.darkOnLight);
      expect(seen!.capacity).toBe(listLength(1, ResultRecord.bytes));
    });

    it("measures a dot of 100 on a membrane of 200 under an ROI of radius 10 in OD mode: signal 100, OD log10 2.55", () => {
      const gray = discRaster(101, 101, [{ cx: 50, cy: 50, radius: 10 }], 200, 100);
      const [result, ...rest] = freshEngine().engine.quantify(gray, 101, 101, [{ id: 4, cx: 50, cy: 50, radius: 10 }], "dark-on-light", {
        ...grayscaleSettings,
        quantMode: "od",
      });
      expect(rest).toEqual([]);
      expect(result).toMatchObject({
        id: 4,
        type: "sample",
        mean: 100,
        integratedDensity: 31700,
        background: 200,
        corrected: 100,
        relativePercent: 100,
        saturated: false,
        saturatedPercent: 0,
        rawIntDen: 31700,
        ctcf: -31700,
      });
      expect(result!.od).toBeCloseTo(Math.log10(2.55), 5);
    });

    it("gives no optical density in grayscale mode and an empty list for an empty ROI list", () => {
      const { engine } = freshEngine();
      const gray = new Uint8Array(40 * 40).fill(200);
      const results = engine.quantify(gray, 40, 40, [{ id: 1, cx: 20, cy: 20, radius: 5 }], "dark-on-light", grayscaleSettings);
      expect(results).toHaveLength(1);
      expect(results[0]!.od).toBeNull();
      expect(engine.quantify(gray, 40, 40, [], "dark-on-light", grayscaleSettings)).toEqual([]);
      expect(engine.quantify(gray, 39, 40, [{ id: 1, cx: 20, cy: 20, radius: 5 }], "dark-on-light", grayscaleSettings)).toEqual([]);
    });
  });

  describe("membranePolarity", () => {
    const darkBench = { bench: 30, membrane: 200, dot: 90 };
    const lightBench = { bench: 230, membrane: 50, dot: 170 };
    it.each<[string, Uint8Array, number, number, Polarity, boolean]>([
      ["dark dots on a light membrane lying on a dark bench", ...raster(membraneOnBench(6, 4, darkBench)), "dark-on-light", false],
      ["light dots on a dark membrane lying on a light bench", ...raster(membraneOnBench(6, 4, lightBench)), "light-on-dark", false],
      ["light dots on a light membrane lying on a dark bench", ...raster(membraneOnBench(6, 4, { ...darkBench, dot: 250 })), "light-on-dark", false],
      ["a single dark dot", discRaster(60, 60, [{ cx: 30, cy: 30, radius: 6 }], 220, 60), 60, 60, "dark-on-light", true],
      ["a uniform light raster", new Uint8Array(400).fill(200), 20, 20, "dark-on-light", true],
      ["a uniform dark raster", new Uint8Array(400).fill(60), 20, 20, "light-on-dark", true],
      ["a length that does not match", new Uint8Array(11), 2, 5, "dark-on-light", true],
    ])("%s gives %s, weak: %s", (_, gray, width, height, polarity, weak) => {
      expect(freshEngine().engine.membranePolarity(gray, width, height)).toEqual({ polarity, weak });
    });

    it("is right where the border rule is fooled by the bench", () => {
      const { engine } = freshEngine();
      for (const levels of [darkBench, lightBench]) {
        const { gray, width, height } = membraneOnBench(6, 4, levels);
        expect(engine.detectPolarity(gray, width, height)).not.toBe(engine.membranePolarity(gray, width, height).polarity);
      }
    });
  });

  describe("standard curves", () => {
    // Reference fits made with SciPy for the engine's own tests: an 8-point dot-blot series.
    const amounts = [0.5, 1, 2, 4, 8, 16, 32, 64];
    const signals = [6.2, 11.8, 22.5, 41.7, 70.3, 104.9, 131.6, 146.2];
    const standards = (count: number) => amounts.slice(0, count).map((concentration, k) => ({ concentration, signal: signals[k]! }));
    it.each<[CurveModel, number, number[], number, number[], number[], Array<[boolean, boolean, boolean]>]>([
      ["linear", 5, [8.504032258064516, 4.1374999999999975, NaN, NaN], 0.9913734973573365,
        [2, 30, 60, 80], [-0.25135135135135106, 3.041204362256994, 6.568942626837364, 8.92076813655761],
        [[true, false, false], [false, false, false], [false, false, false], [false, true, false]]],
      ["linear-through-origin", 5, [9.256304985337243, 0, NaN, NaN], 0.9776096725196298,
        [-1, 30, 75], [-0.10803446964896718, 3.2410340894690153, 8.10258522367254],
        [[true, false, false], [false, false, false], [false, true, false]]],
      ["four-parameter-logistic", 8, [3.0441821847396744, 1.2444464661658996, 9.955572591141024, 160.85817479251625], 0.9998820712991767,
        [3, 30, 90, 140, 150], [NaN, 2.797035203972591, 11.735743380006635, 45.167646967492075, 80.76990125262218],
        [[true, false, true], [false, false, false], [false, false, false], [false, false, false], [false, true, false]]],
    ])("fits %s and reads concentrations off it as SciPy does", (model, count, parameters, rSquared, read, concentrations, flags) => {
      const { engine } = freshEngine();
      const curve = engine.fitCurve(standards(count), model)!;
      expect(curve.status).toBe("fitted");
      expect(curve.model).toBe(model);
      expect(curve.residuals).toHaveLength(count);
      const close = (value: number, expected: number) =>
        Number.isNaN(expected) ? Number.isNaN(value) : Math.abs(value - expected) <= 1e-6 * Math.max(Math.abs(expected), 1e-3);
      parameters.forEach((expected, p) => expect(close(curve.parameters[p]!, expected), `parameter ${p}`).toBe(true));
      expect(close(curve.rSquared, rSquared)).toBe(true);
      const readings = engine.readConcentrations(curve, read);
      readings.forEach((reading, k) => {
        expect(close(reading.concentration, concentrations[k]!), `concentration ${k}`).toBe(true);
        expect([reading.belowStandards, reading.aboveStandards, reading.notInvertible]).toEqual(flags[k]);
      });
    });

    it.each<[string, CurveModel, Array<[number, number]>, string]>([
      ["no standards", "linear", [], "too-few-standards"],
      ["one concentration", "linear", [[2, 10], [2, 11]], "too-few-standards"],
      ["three concentrations for four parameters", "four-parameter-logistic", [[1, 1], [2, 2], [4, 3]], "too-few-standards"],
      ["a blank on the log axis", "four-parameter-logistic", [[0, 1], [1, 2], [2, 3], [4, 4], [8, 5]], "concentration-out-of-domain"],
      ["a negative amount", "linear", [[-1, 1], [1, 2]], "concentration-out-of-domain"],
      ["equal signals", "linear", [[1, 5], [2, 5], [3, 5]], "flat-signals"],
      ["a hook", "four-parameter-logistic", [[1, 0.1], [2, 0.5], [4, 1.5], [8, 2.5], [16, 1.8], [32, 1]], "not-monotone"],
      ["a NaN signal", "linear", [[1, NaN], [2, 3]], "not-finite"],
    ])("reports %s as %s with no numbers and reads nothing off it", (_, model, pairs, status) => {
      const { engine } = freshEngine();
      const curve = engine.fitCurve(pairs.map(([concentration, signal]) => ({ concentration, signal })), model)!;
      expect(curve.status).toBe(status);
      expect([...curve.parameters, curve.rSquared, ...curve.residuals].every(Number.isNaN)).toBe(true);
      expect(engine.readConcentrations(curve, [1, 2])).toEqual([]);
    });
  });

  describe("rasters kept in engine memory", () => {
    const { gray, width, height } = discGrid(6, 4, 30, 8);
    const rois = Array.from({ length: 24 }, (_, k) => ({ id: k + 1, cx: 30 + (k % 6) * 30, cy: 30 + Math.floor(k / 6) * 30, radius: 9 }));
    const rollingBall: QuantSettings = { ...grayscaleSettings, quantMode: "od", backgroundMethod: "rolling-ball" };
    const sixteen = Uint16Array.from(gray, (level) => level * 257 + 3);

    it("give the same results as rasters copied in for each operation", () => {
      const staged = freshEngine().engine;
      const { engine } = freshEngine();
      for (const settings of [grayscaleSettings, rollingBall]) {
        for (const levels of [gray, sixteen]) {
          const expected = staged.quantify(levels, width, height, rois, "dark-on-light", settings);
          expect(engine.quantify(keptInEngine(levels), width, height, rois, "dark-on-light", settings)).toEqual(expected);
          expect(engine.quantify(keptInEngine(levels), width, height, rois, "dark-on-light", settings)).toEqual(expected);
        }
      }
      for (const method of ["otsu", "adaptive"] as const) {
        const expected = staged.detect(gray, width, height, 0.8, "dark-on-light", method);
        expect(expected).toHaveLength(24);
        expect(engine.detect(keptInEngine(gray), width, height, 0.8, "dark-on-light", method)).toEqual(expected);
      }
    });

    it("are copied in once, and beyond the limit the least recently used is released with its length", () => {
      const { engine, requested, released } = recordingEngine();
      const rasters = Array.from({ length: KEPT_RASTERS + 1 }, () => gray.slice());
      const copiesIn = () => requested.filter(([, size]) => size === gray.length).length;
      const measure = (levels: Uint8Array) => engine.quantify(keptInEngine(levels), width, height, rois, "dark-on-light", grayscaleSettings);
      rasters.slice(0, KEPT_RASTERS).forEach(measure);
      measure(rasters[0]!);
      engine.detect(keptInEngine(rasters[0]!), width, height, 1, "dark-on-light", "otsu");
      expect([copiesIn(), released.filter(([, size]) => size === gray.length)]).toEqual([KEPT_RASTERS, []]);
      // The first raster was used last of all, so the second goes.
      measure(rasters[KEPT_RASTERS]!);
      const secondBlock = requested.filter(([, size]) => size === gray.length)[1]!;
      expect(released.filter(([, size]) => size === gray.length)).toEqual([secondBlock]);
      measure(rasters[1]!);
      expect(copiesIn()).toBe(KEPT_RASTERS + 2);
    });

    it("kept a slice at a time, are whole when used before the last slice and copied in only once", async () => {
      // Wider than one slice, so that a use can come while the raster is partly in.
      const wide = discGrid(24, 16, 30, 8);
      const wideRois = wide.discs.map(({ cx, cy }, k) => ({ id: k + 1, cx, cy, radius: 9 }));
      const expected = freshEngine().engine.quantify(wide.gray, wide.width, wide.height, wideRois, "dark-on-light", grayscaleSettings);
      const { engine, requested, released } = recordingEngine();
      const copiesIn = () => requested.filter(([, size]) => size === wide.gray.length).length;
      let next = () => {};
      const pause = () => new Promise<void>((resolve) => (next = resolve));
      // No time for more than a slice per task.
      const filling = engine.keepGradually(keptInEngine(wide.gray), pause, 0);
      expect(engine.quantify(keptInEngine(wide.gray), wide.width, wide.height, wideRois, "dark-on-light", grayscaleSettings)).toEqual(expected);
      next();
      await filling;
      await engine.keepGradually(keptInEngine(wide.gray), pause, 0);
      expect(engine.quantify(keptInEngine(wide.gray), wide.width, wide.height, wideRois, "dark-on-light", grayscaleSettings)).toEqual(expected);
      expect([copiesIn(), released.filter(([, size]) => size === wide.gray.length)]).toEqual([1, []]);

      const touching = engine.prepareWorkingMemory(3 * wide.gray.length, async () => next(), 0);
      await touching;
      expect(released.filter(([, size]) => size === 3 * wide.gray.length)).toEqual(requested.filter(([, size]) => size === 3 * wide.gray.length));
    });

    it("are copied in as many slices per task as its time allows", async () => {
      const wide = discGrid(24, 16, 30, 8);
      const pausesWith = async (taskBudgetMs: number) => {
        const { engine } = recordingEngine();
        let pauses = 0;
        await engine.keepGradually(keptInEngine(wide.gray), async () => void pauses++, taskBudgetMs);
        await engine.prepareWorkingMemory(3 * wide.gray.length, async () => void pauses++, taskBudgetMs);
        return pauses;
      };
      expect(await pausesWith(Infinity)).toBe(0);
      expect(await pausesWith(0)).toBeGreaterThan(2);
    });

    it("are made room for ahead only while engine memory is smaller than what a coming image needs", async () => {
      const { engine, requested, released } = recordingEngine();
      const needed = 64 << 20;
      await engine.prepareMemoryAhead(needed, async () => {});
      expect(requested.filter(([, size]) => size === needed)).toHaveLength(1);
      expect(released.filter(([, size]) => size === needed)).toHaveLength(1);
      await engine.prepareMemoryAhead(needed, async () => {});
      await engine.prepareMemoryAhead(needed / 2, async () => {});
      expect(requested).toHaveLength(1);
    });

    it("give up the memory being made room for ahead to the first raster kept meanwhile, which lands in it", async () => {
      const { engine, requested, released } = recordingEngine();
      const needed = 64 << 20;
      // Its first task, then a pause that never ends.
      void engine.prepareMemoryAhead(needed, () => new Promise<void>(() => {}));
      const [[ahead]] = requested as [[number, number]];
      engine.keep(keptInEngine(gray.slice()));
      expect(released).toEqual([[ahead, needed]]);
      const kept = requested.find(([, size]) => size === gray.length);
      expect(kept?.[0]).toBe(ahead);
    });

    it("do not grow engine memory however many images come and go", () => {
      const { engine, exports } = freshEngine();
      const round = () => engine.quantify(keptInEngine(gray.slice()), width, height, rois, "dark-on-light", rollingBall);
      for (let i = 0; i < 2 * KEPT_RASTERS; i++) round();
      const settledSize = exports.memory.buffer.byteLength;
      for (let i = 0; i < 100; i++) round();
      expect(exports.memory.buffer.byteLength).toBe(settledSize);
    });
  });

  describe("engine memory", () => {
    it("releases every block it requests, with the length it was requested with", () => {
      const { engine, requested, released } = recordingEngine();
      const gray = discRaster(50, 40, [{ cx: 20, cy: 20, radius: 6 }]);
      engine.version();
      engine.rgbaToGrayscale(new Uint8Array(50 * 40 * 4), 50, 40);
      engine.detectPolarity(gray, 50, 40);
      engine.membranePolarity(gray, 50, 40);
      engine.detect(gray, 50, 40, 0.8, "dark-on-light", "adaptive");
      engine.quantify(gray, 50, 40, [{ id: 1, cx: 20, cy: 20, radius: 6 }], "dark-on-light", grayscaleSettings);
      const curve = engine.fitCurve([{ concentration: 1, signal: 2 }, { concentration: 2, signal: 4 }], "linear")!;
      engine.readConcentrations(curve, [3]);
      expect(requested.every(([offset]) => offset !== 0)).toBe(true);
      expect([...released].sort()).toEqual([...requested].sort());
      const detectionCapacity = listLength(1024, CircleRecord.bytes);
      expect(requested.map(([, size]) => size)).toEqual([
        VersionRecord.bytes, 8000, 2000, 2000, 2000, 2000, detectionCapacity,
        2000, listLength(1, CircleRecord.bytes), SettingsRecord.bytes, listLength(1, ResultRecord.bytes),
        listLength(2, 16), 80 + 2 * 8, 80, listLength(1, 8), listLength(1, 16),
      ]);
    });

    it("does not grow over many repeated calls", () => {
      const { engine, exports } = freshEngine();
      const { gray, width, height } = discGrid(8, 8, 24, 6);
      const rgba = new Uint8Array(width * height * 4).fill(180);
      const rois = Array.from({ length: 96 }, (_, k) => ({ id: k + 1, cx: 10 + (k % 12) * 15, cy: 10 + Math.floor(k / 12) * 15, radius: 6 }));
      const round = () => {
        engine.rgbaToGrayscale(rgba, width, height);
        engine.detectPolarity(gray, width, height);
        engine.membranePolarity(gray, width, height);
        engine.detect(gray, width, height, 0.65, "dark-on-light", "otsu");
        engine.detect(gray, width, height, 0.65, "dark-on-light", "adaptive");
        engine.quantify(gray, width, height, rois, "dark-on-light", grayscaleSettings);
        engine.quantify(gray, width, height, rois, "dark-on-light", { ...grayscaleSettings, backgroundMethod: "rolling-ball" });
      };
      // The allocator settles its blocks over the first two rounds.
      round();
      round();
      const settledSize = exports.memory.buffer.byteLength;
      for (let i = 0; i < 200; i++) round();
      expect(exports.memory.buffer.byteLength).toBe(settledSize);
    });

    it("ends the operation with an error, and releases what it staged, when a block cannot be had", () => {
      const real = instantiateEngine();
      const outstanding = new Map<number, number>();
      let refuseSize = -1;
      const engine = new AnalysisEngine({
        ...real,
        fh_op_alloc: (size) => {
          if (size === refuseSize) return 0;
          const offset = real.fh_op_alloc(size);
          outstanding.set(offset, size);
          return offset;
        },
        fh_op_free: (offset, size) => {
          expect(outstanding.get(offset)).toBe(size);
          outstanding.delete(offset);
          real.fh_op_free(offset, size);
        },
      });
      refuseSize = listLength(1024, CircleRecord.bytes);
      expect(() => engine.detect(new Uint8Array(100), 10, 10, 1, "dark-on-light", "otsu")).toThrow(EngineMemoryError);
      refuseSize = 12;
      expect(() => engine.rgbaToGrayscale(new Uint8Array(48), 4, 3)).toThrow(EngineMemoryError);
      expect(outstanding.size).toBe(0);
      // A size beyond the allocator's signed 32-bit argument cannot be requested at all.
      expect(() => engine.rgbaToGrayscale(new Uint8Array(4), 50_000, 50_000)).toThrow(EngineMemoryError);
      expect(outstanding.size).toBe(0);
    });
  });
});
