import { describe, expect, it } from "vitest";
import { limitTo180, normaliseTo180, normaliseTo360 } from "./angles";
import { cropRegion, fittedSize, rotatedSize, thumbnailSize } from "./imageGeometry";

describe("angle normalisation", () => {
  it.each([
    [0, 0, 0],
    [-0, 0, 0],
    [90, 90, 90],
    [-90, 270, -90],
    [180, 180, 180],
    [-180, 180, 180],
    [270, 270, -90],
    [360, 0, 0],
    [-360, 0, 0],
    [540, 180, 180],
    [-450.5, 269.5, -90.5],
    [720.25, 0.25, 0.25],
  ])("%s° is %s° in [0, 360) and %s° in (−180, 180]", (angle, to360, to180) => {
    expect(Object.is(normaliseTo360(angle), to360)).toBe(true);
    expect(Object.is(normaliseTo180(angle), to180)).toBe(true);
  });

  it("limits without wrapping", () => {
    expect([-181, -180, 12.5, 180, 400].map(limitTo180)).toEqual([-180, -180, 12.5, 180, 180]);
  });
});

describe("the rotated surface", () => {
  it.each([
    [1000, 800, 0, 1000, 800],
    // The cosine of 90° and 270° and the sine of 180° are not exactly zero in double precision.
    [1000, 800, 90, 801, 1000],
    [1000, 800, 180, 1001, 801],
    [1000, 800, 270, 801, 1001],
    [4096, 4096, 45, 5793, 5793],
    [1, 1, 30, 2, 2],
  ])("%s × %s turned by %s° needs %s × %s", (width, height, angle, expectedWidth, expectedHeight) => {
    expect(rotatedSize(width, height, angle)).toEqual({ width: expectedWidth, height: expectedHeight });
  });
});

describe("fitting to 4096 pixels", () => {
  it.each([
    [4096, 3000, { width: 4096, height: 3000 }],
    [4097, 100, { width: 4096, height: 100 }],
    [8192, 3000, { width: 4096, height: 1500 }],
    [3000, 8192, { width: 1500, height: 4096 }],
    [5793, 5793, { width: 4096, height: 4096 }],
    [20000, 20000, { width: 4096, height: 4096 }],
    // 4097 × 4096 / 8193 = 2048.25 rounds down.
    [8193, 4097, { width: 4096, height: 2048 }],
    // A side that rounds to 0 pixels: not loaded.
    [100000, 1, null],
  ])("%s × %s becomes %o", (width, height, expected) => {
    expect(fittedSize(width, height, 4096)).toEqual(expected);
  });
});

describe("the crop region", () => {
  it.each([
    ["rounds each value half up", { x: 10.5, y: 20.49, w: 100.5, h: 50.5 }, { x: 11, y: 20, width: 101, height: 51 }],
    ["starts at 0 for a rectangle left of or above the image", { x: -5.4, y: -0.6, w: 30, h: 40 }, { x: 0, y: 0, width: 30, height: 40 }],
    ["ends at the image's right and bottom edges", { x: 190, y: 90, w: 50, h: 50 }, { x: 190, y: 90, width: 10, height: 10 }],
    ["is empty past the image", { x: 200, y: 10, w: 20, h: 20 }, { x: 200, y: 10, width: 0, height: 20 }],
  ])("%s", (_, rect, expected) => {
    expect(cropRegion(rect, 200, 100)).toEqual(expected);
  });
});

describe("the thumbnail size", () => {
  it.each([
    [1000, 800, { width: 96, height: 77 }],
    [800, 1000, { width: 77, height: 96 }],
    [50, 40, { width: 50, height: 40 }],
    [10000, 10, { width: 96, height: 1 }],
  ])("%s × %s gives %o", (width, height, expected) => {
    expect(thumbnailSize(width, height)).toEqual(expected);
  });
});
