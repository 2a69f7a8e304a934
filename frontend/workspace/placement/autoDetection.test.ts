import { describe, expect, it, vi } from "vitest";
import { discRaster } from "../../engine-adapter/rasters.fixture";
import { freshEngine } from "../../engine-adapter/realEngine.fixture";
import type { Detection } from "../../engine-adapter/types";
import { detectionMethod, detectRois, engineUnavailableMessage, roisFromDetections } from "./autoDetection";

const spot = (id: number, cx: number, cy: number, radius: number): Detection => ({ id, cx, cy, radius });

/** RGBA pixels of a grey raster. */
function rgbaFromGray(gray: Uint8Array): Uint8ClampedArray {
  const rgba = new Uint8ClampedArray(gray.length * 4);
  gray.forEach((level, index) => rgba.set([level, level, level, 255], index * 4));
  return rgba;
}

describe("ROIs from detections", () => {
  it("gives every ROI the largest radius and numbers them 1, 2, … in the engine's order", () => {
    const detections = [spot(1, 300, 200, 9.5), spot(2, 100, 500, 12.25), spot(3, 600, 300, 11)];
    expect(roisFromDetections(detections, { width: 1000, height: 800 }, 0.05)).toEqual({
      radius: 12.25,
      rois: [
        { id: 1, cx: 300, cy: 200, radius: 12.25, type: "sample" },
        { id: 2, cx: 100, cy: 500, radius: 12.25, type: "sample" },
        { id: 3, cx: 600, cy: 300, radius: 12.25, type: "sample" },
      ],
    });
  });

  it("drops detections in the margin band before choosing the radius, leaving no gap in the ids", () => {
    const detections = [spot(1, 49.9, 400, 30), spot(2, 50, 400, 10), spot(3, 950.1, 400, 40), spot(4, 500, 760, 12)];
    const { rois, radius } = roisFromDetections(detections, { width: 1000, height: 800 }, 0.05);
    expect(radius).toBe(12);
    expect(rois.map(({ id, cx, cy }) => [id, cx, cy])).toEqual([[1, 50, 400], [2, 500, 760]]);
  });

  it("keeps everything with margin 0, and nothing (no radius) when all lie in the band or nothing was found", () => {
    const edge = [spot(1, 2, 2, 5), spot(2, 998, 798, 6)];
    expect(roisFromDetections(edge, { width: 1000, height: 800 }, 0).rois).toHaveLength(2);
    expect(roisFromDetections(edge, { width: 1000, height: 800 }, 0.05)).toEqual({ rois: [], radius: null });
    expect(roisFromDetections([], { width: 1000, height: 800 }, 0.05)).toEqual({ rois: [], radius: null });
  });

  it("uses the adaptive method while faint dots are enhanced, whatever method is chosen", () => {
    expect(detectionMethod(true, "triangle")).toBe("adaptive");
    expect(detectionMethod(false, "triangle")).toBe("triangle");
    expect(detectionMethod(false, "otsu")).toBe("otsu");
  });
});

describe("detection through the engine", () => {
  const discs = [
    { cx: 40, cy: 40, radius: 8 },
    { cx: 120, cy: 42, radius: 10 },
    { cx: 80, cy: 100, radius: 9 },
    // Inside the 5 % band of a 160 × 140 image (x < 8).
    { cx: 4, cy: 70, radius: 12 },
  ];

  it.each([
    ["dark discs on a light membrane", 220, 70, "dark-on-light"],
    ["light discs on a dark membrane", 40, 200, "light-on-dark"],
  ] as const)("finds one ROI per disc outside the band for %s and adopts the engine's polarity", (_, membrane, level, polarity) => {
    const gray = discRaster(160, 140, discs, membrane, level);
    const pixels = { rgba: rgbaFromGray(gray), width: 160, height: 140 };
    for (const enhanceFaint of [false, true]) {
      const outcome = detectRois(freshEngine().engine, pixels, { sensitivity: 1, thresholdMethod: "otsu", enhanceFaint, margin: 0.05 }, null);
      expect(outcome.polarity).toEqual({ polarity, weak: false });
      expect(outcome.rois.map((roi) => roi.id)).toEqual([1, 2, 3]);
      for (const [index, roi] of outcome.rois.entries()) {
        expect(Math.abs(roi.cx - discs[index]!.cx)).toBeLessThan(0.5);
        expect(Math.abs(roi.cy - discs[index]!.cy)).toBeLessThan(0.5);
        expect(roi.radius).toBe(outcome.radius);
      }
      expect(Math.abs(outcome.radius! - 10)).toBeLessThan(0.5);
    }
  });
  it("converts an image through the engine once and detects again on the same raster with other settings", () => {
    const gray = discRaster(160, 140, discs, 220, 70);
    const pixels = { rgba: rgbaFromGray(gray), width: 160, height: 140 };
    const { engine } = freshEngine();
    const convert = vi.spyOn(engine, "rgbaToGrayscale");
    const settings = { sensitivity: 1, thresholdMethod: "otsu", enhanceFaint: false, margin: 0.05 } as const;
    const first = detectRois(engine, pixels, settings, null);
    const adaptive = detectRois(engine, pixels, { ...settings, enhanceFaint: true }, null);
    expect(detectRois(engine, pixels, settings, null)).toEqual(first);
    expect(adaptive.rois).toHaveLength(3);
    expect(convert).toHaveBeenCalledTimes(1);
    // Other pixels, or another engine, are converted afresh.
    detectRois(engine, { ...pixels }, settings, null);
    expect(convert).toHaveBeenCalledTimes(2);
    expect(detectRois(freshEngine().engine, pixels, settings, null)).toEqual(first);
  });

  it("detects with the polarity the user set instead of the membrane's verdict", () => {
    const gray = discRaster(160, 140, discs, 220, 70);
    const pixels = { rgba: rgbaFromGray(gray), width: 160, height: 140 };
    const { engine } = freshEngine();
    const detect = vi.spyOn(engine, "detect");
    const settings = { sensitivity: 1, thresholdMethod: "otsu", enhanceFaint: false, margin: 0.05 } as const;
    const outcome = detectRois(engine, pixels, settings, "light-on-dark");
    expect(outcome.polarity).toEqual({ polarity: "light-on-dark", weak: false });
    expect(detect.mock.calls[0]![4]).toBe("light-on-dark");
    // The dark discs are no light spots.
    expect(outcome.rois).not.toHaveLength(3);
  });
});

describe("the message without an engine", () => {
  it.each([
    ["loading", null, "en", "Analysis engine is still loading. Please wait."],
    ["loading", null, "zh-TW", "分析引擎載入中，請稍候。"],
    ["error", "local_asset_error", "en", "The local analysis engine could not be loaded; restart the app."],
    ["error", "local_asset_error", "zh-TW", "無法載入本機分析引擎，請重新啟動 App。"],
    ["idle", null, "en", "The analysis engine is not ready yet."],
    ["error", null, "zh-TW", "分析引擎尚未就緒。"],
  ] as const)("status %s, reason %s, in %s", (status, reason, lang, message) => {
    expect(engineUnavailableMessage(status, reason, lang)).toBe(message);
  });
});
