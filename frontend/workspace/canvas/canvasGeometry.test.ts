import { describe, expect, it } from "vitest";
import type { Roi } from "../../model/roi";
import {
  displayScale,
  displaySize,
  gridPointFrom,
  guideLineAt,
  plainImagePoint,
  previewCorrectedPoint,
  roiAt,
} from "./canvasGeometry";

const roi = (id: number, cx: number, cy: number, radius: number): Roi => ({ id, cx, cy, radius, type: "sample" });

describe("scale and display size", () => {
  it.each([
    ["a narrow image is shown at its size", 1000, 600, 400, 1, 1, { width: 600, height: 400 }],
    ["a wide image fits the container", 1000, 4096, 1500, 1, 1000 / 4096, { width: 1000, height: 366 }],
    ["the zoom multiplies", 1000, 4096, 1500, 2, 2000 / 4096, { width: 2000, height: 732 }],
    ["halves round up", 1000, 2000, 1001, 1, 0.5, { width: 1000, height: 501 }],
  ])("%s", (_, container, width, height, zoom, scale, size) => {
    const computed = displayScale(container, width, zoom);
    expect(computed).toBeCloseTo(scale, 12);
    expect(displaySize(width, height, computed)).toEqual(size);
  });
});

describe("pointer mapping", () => {
  const display = { width: 200, height: 200 };

  it("divides by the scale, and the preview correction is the identity without a turn", () => {
    const plain = plainImagePoint({ x: 50, y: 30 }, 0.5);
    expect(plain).toEqual({ x: 100, y: 60 });
    expect(previewCorrectedPoint(plain, 0, display, 0.5)).toBe(plain);
  });

  it("undoes a 90° preview: the view's top-right region is the image's top-left region", () => {
    const corrected = previewCorrectedPoint(plainImagePoint({ x: 180, y: 20 }, 1), 90, display, 1);
    expect(corrected.x).toBeCloseTo(20, 9);
    expect(corrected.y).toBeCloseTo(20, 9);
  });

  it("turns about the display centre, in image pixels", () => {
    // Display 200 × 100 at scale 0.5: the centre is image point (200, 100).
    const corrected = previewCorrectedPoint({ x: 200, y: 0 }, 180, { width: 200, height: 100 }, 0.5);
    expect(corrected.x).toBeCloseTo(200, 9);
    expect(corrected.y).toBeCloseTo(200, 9);
    const quarter = previewCorrectedPoint({ x: 300, y: 100 }, -90, { width: 200, height: 100 }, 0.5);
    expect(quarter.x).toBeCloseTo(200, 9);
    expect(quarter.y).toBeCloseTo(200, 9);
  });
});

describe("hit tests", () => {
  it("takes the last ROI in list order, the circle's edge included", () => {
    const rois = [roi(1, 50, 50, 20), roi(2, 60, 50, 20), roi(3, 200, 200, 5)];
    expect(roiAt(rois, { x: 55, y: 50 })?.id).toBe(2);
    expect(roiAt(rois, { x: 32, y: 50 })?.id).toBe(1);
    expect(roiAt(rois, { x: 205, y: 200 })?.id).toBe(3);
    expect(roiAt(rois, { x: 205.01, y: 200 })).toBeNull();
    expect(roiAt([], { x: 0, y: 0 })).toBeNull();
  });

  const lines = { h1: 100, h2: 300, v1: 120, v2: 400 };

  it.each([
    ["h1 within the tolerance", { x: 0, y: 115.9 }, 0.5, "h1"],
    ["at 16 image pixels the tolerance (8 view pixels at scale 0.5) is passed", { x: 0, y: 116 }, 0.5, null],
    ["h2 below", { x: 0, y: 292.5 }, 1, "h2"],
    ["a horizontal line before a vertical one", { x: 121, y: 101 }, 1, "h1"],
    ["v2", { x: 407.9, y: 0 }, 1, "v2"],
    ["nothing near", { x: 200, y: 200 }, 1, null],
  ])("guide line: %s", (_, point, scale, expected) => {
    expect(guideLineAt(lines, point, scale)).toBe(expected);
  });

  it.each([
    ["no guide lines: the point rounded half up", { x: 10.5, y: 20.49 }, null, false, 1, { x: 11, y: 20 }],
    ["snaps within 40 image pixels at scale 0.5", { x: 150, y: 120 }, lines, false, 0.5, { x: 120, y: 100 }],
    ["not at 40 image pixels", { x: 160, y: 100 }, lines, false, 0.5, { x: 160, y: 100 }],
    ["Alt disables snapping", { x: 121.4, y: 101.6 }, lines, true, 1, { x: 121, y: 102 }],
    ["the nearer of two intersections", { x: 21, y: 20 }, { h1: 10, h2: 30, v1: 10, v2: 31 }, false, 1, { x: 31, y: 30 }],
    ["a snapped intersection is rounded too", { x: 10, y: 10 }, { h1: 12.5, h2: 300, v1: 8.4, v2: 300 }, false, 1, { x: 8, y: 13 }],
  ])("grid point: %s", (_, point, guideLines, alt, scale, expected) => {
    expect(gridPointFrom(point, guideLines, alt, scale)).toEqual(expected);
  });
});
