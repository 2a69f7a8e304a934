import { describe, expect, it } from "vitest";
import type { Picture } from "./AnalysisEngine";
import { discGrid } from "./rasters.fixture";
import { freshEngine } from "./realEngine.fixture";
import type { Polarity, QuantSettings, RoiResult } from "./types";

const { engine } = freshEngine();

/** A dot blot with noise and a few saturated pixels, as 8-bit levels and as the same levels × 257. */
function blotAtBothDepths() {
  const { gray, width, height, discs } = discGrid(6, 4, 40, 11);
  let seed = 7;
  const noisy = gray.map((level) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.min(255, Math.max(0, level + (seed % 21) - 10));
  });
  for (let i = 0; i < 40; i++) noisy[(i * 7919) % noisy.length] = 255;
  const sixteen = Uint16Array.from(noisy, (level) => level * 257);
  const rois = discs.map((disc, index) => ({ id: index + 1, cx: disc.cx, cy: disc.cy, radius: disc.radius + 1 }));
  return { eight: noisy, sixteen, width, height, rois };
}

const LEVEL_FIELDS = ["mean", "integratedDensity", "background", "corrected", "rawIntDen", "ctcf"] as const;
const SCALE_FREE_FIELDS = ["relativePercent", "saturatedPercent"] as const;

/**
 * Equal to single-precision rounding: relatively, and within `absolute` where a difference of
 * level-sized quantities (a corrected signal) cancels most of its digits.
 */
function expectClose(actual: number, expected: number, what: string, absolute: number): void {
  expect(Math.abs(actual - expected), what).toBeLessThanOrEqual(4e-6 * Math.abs(expected) + absolute);
}

describe("a 16-bit raster whose levels are 257 times an 8-bit raster's", () => {
  const { eight, sixteen, width, height, rois } = blotAtBothDepths();
  const cases: [Polarity, QuantSettings][] = [];
  for (const polarity of ["dark-on-light", "light-on-dark"] as const) {
    for (const backgroundMethod of ["annular", "rolling-ball"] as const) {
      for (const quantMode of ["grayscale", "od"] as const) {
        cases.push([polarity, { quantMode, backgroundMethod, rollingBallRadius: 25, saturationWarnPercent: 1 }]);
      }
    }
  }

  it.each(cases)("%s, %o: every level 257 times as large, OD and percentages the same", (polarity, settings) => {
    const byEight = engine.quantify(eight, width, height, rois, polarity, settings);
    const bySixteen = engine.quantify(sixteen, width, height, rois, polarity, settings);
    expect(bySixteen).toHaveLength(rois.length);
    bySixteen.forEach((result: RoiResult, k) => {
      const reference = byEight[k] as RoiResult;
      // A thousandth of an 8-bit level for levels; a thousandth of a percent for percentages and OD.
      for (const field of LEVEL_FIELDS) expectClose(result[field], 257 * reference[field], `ROI ${k + 1} ${field}`, 0.257);
      for (const field of SCALE_FREE_FIELDS) expectClose(result[field], reference[field], `ROI ${k + 1} ${field}`, 1e-3);
      expect(result.saturated).toBe(reference.saturated);
      if (settings.quantMode === "od") expectClose(result.od as number, reference.od as number, `ROI ${k + 1} OD`, 1e-5);
      else expect(result.od).toBeNull();
    });
    expect(bySixteen.some((result) => result.saturatedPercent > 0)).toBe(true);
  });
});

/** The area average of `picture` at `width` × `height`, from a grid of cells each a fraction of both pixels. */
function cellAverage<T extends Uint8Array | Uint16Array>(picture: Picture<T>, width: number, height: number): number[] {
  const out: number[] = [];
  const { width: w, height: h, channels, data } = picture;
  for (let ty = 0; ty < height; ty++) {
    for (let tx = 0; tx < width; tx++) {
      for (let c = 0; c < channels; c++) {
        let sum = 0;
        for (let fy = ty * h; fy < (ty + 1) * h; fy++) {
          for (let fx = tx * w; fx < (tx + 1) * w; fx++) sum += data[(Math.floor(fy / height) * w + Math.floor(fx / width)) * channels + c] as number;
        }
        out.push(Math.floor((2 * sum + w * h) / (2 * w * h)));
      }
    }
  }
  return out;
}

describe("the engine's fit of a picture", () => {
  it.each([
    [9, 7, 4, 3, 4, "8-bit RGBA shrunk"],
    [10, 6, 5, 3, 1, "8-bit grey halved"],
    [7, 5, 3, 2, 3, "16-bit RGB shrunk"],
    [3, 2, 7, 5, 1, "16-bit grey enlarged"],
  ] as const)("%i × %i to %i × %i, %i channels (%s): the area average, rounded half up", (w, h, width, height, channels, name) => {
    const values = Array.from({ length: w * h * channels }, (_, i) => (i * 40503 + 17) % (name.startsWith("16") ? 65536 : 256));
    const data = name.startsWith("16") ? Uint16Array.from(values) : Uint8Array.from(values);
    const picture = { data, width: w, height: h, channels };
    const fitted = engine.resample(picture, width, height);
    expect(fitted.data).toBeInstanceOf(data.constructor);
    expect([fitted.width, fitted.height, fitted.channels]).toEqual([width, height, channels]);
    expect(Array.from(fitted.data)).toEqual(cellAverage(picture, width, height));
  });
});

describe("the engine's 16-bit grey conversion", () => {
  it("weighs RGB with the page's weights in double precision, alpha ignored, and keeps grey as it is", () => {
    const rgba = Uint16Array.from([65535, 0, 0, 9, 0, 65535, 0, 9, 0, 0, 65535, 9, 1000, 2000, 3000, 9, 5, 0, 0, 0, 12345, 23456, 34567, 0]);
    const luma = (r: number, g: number, b: number) => Math.round(0.299 * r + 0.587 * g + 0.114 * b);
    const expected = [];
    for (let i = 0; i < rgba.length; i += 4) expected.push(luma(rgba[i]!, rgba[i + 1]!, rgba[i + 2]!));
    expect(Array.from(engine.gray16({ data: rgba, width: 3, height: 2, channels: 4 }))).toEqual(expected);
    const greyAlpha = Uint16Array.from([7, 65535, 65535, 0, 40000, 1]);
    expect(Array.from(engine.gray16({ data: greyAlpha, width: 3, height: 1, channels: 2 }))).toEqual([7, 65535, 40000]);
  });
});
