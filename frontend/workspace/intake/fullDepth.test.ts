import { describe, expect, it } from "vitest";
import { croppedPicture, displayRgba, eightBitView, levelRange, rotatedPicture, stretchedLevel } from "./fullDepth";
import { rotatedSize } from "./imageGeometry";

describe("the 8-bit view of a full-depth raster", () => {
  it.each([
    ["the darkest level", 1000, 0],
    ["the brightest level", 3000, 255],
    ["a level just below a half step", 1000 + 1000 / 255 / 2 - 0.5, 0], // 1001.46 → 0.37 of a step
    ["the middle", 2000, 128], // 127.5 rounds up
    ["a level one step up", 1008, 1], // 1.02
  ])("%s", (_, level, expected) => {
    expect(stretchedLevel(level, { darkest: 1000, brightest: 3000 })).toBe(expected);
  });

  it("stretches the raster's own range and gives 0 for a single level", () => {
    expect(Array.from(eightBitView(Uint16Array.from([500, 700, 600, 500])))).toEqual([0, 255, 128, 0]);
    expect(Array.from(eightBitView(Uint16Array.from([42, 42])))).toEqual([0, 0]);
    expect(Array.from(eightBitView(Uint16Array.from([0, 65535, 257 * 100])))).toEqual([0, 255, 100]);
  });

  it("shows colour pictures with one range over the colour channels, alpha scaled to 8 bits", () => {
    const rgba = Uint16Array.from([100, 200, 300, 65535, 300, 100, 200, 0]);
    expect(levelRange(rgba, 4)).toEqual({ darkest: 100, brightest: 300 });
    expect(Array.from(displayRgba({ data: rgba, width: 2, height: 1, channels: 4 }))).toEqual([0, 128, 255, 255, 255, 0, 128, 0]);
    const grey = Uint16Array.from([10, 20, 30]);
    expect(Array.from(displayRgba({ data: grey, width: 3, height: 1, channels: 1 }))).toEqual([
      0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255,
    ]);
  });
});

describe("transforms at full depth", () => {
  // 4 × 3 grey levels 0 … 11 × 5000.
  const picture = { data: Uint16Array.from({ length: 12 }, (_, i) => i * 5000), width: 4, height: 3, channels: 1 };

  it("a crop copies its region level for level", () => {
    const cropped = croppedPicture(picture, { x: 1, y: 1, width: 2, height: 2 });
    expect([cropped.width, cropped.height]).toEqual([2, 2]);
    expect(Array.from(cropped.data)).toEqual([25000, 30000, 45000, 50000]);
  });

  it("a half turn reverses the picture; a clockwise quarter turn takes the left column, read upwards, as its top row", () => {
    const half = rotatedPicture(picture, 180, { width: 4, height: 3 });
    expect(Array.from(half.data)).toEqual(Array.from(picture.data).reverse());
    const quarter = rotatedPicture(picture, 90, { width: 3, height: 4 });
    const expected = [];
    for (let y = 0; y < 4; y++) for (let x = 0; x < 3; x++) expected.push(picture.data[(2 - x) * 4 + y]);
    expect(Array.from(quarter.data)).toEqual(expected);
  });

  it("new pixels outside the turned picture are white", () => {
    const size = rotatedSize(4, 3, 45);
    const turned = rotatedPicture(picture, 45, size);
    expect(turned.data[0]).toBe(65535);
    expect(turned.data[turned.data.length - 1]).toBe(65535);
  });
});
