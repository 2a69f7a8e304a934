import { describe, expect, it } from "vitest";
import { ThumbnailSampler, thumbnailPixels } from "./thumbnailPixels";

/** A `width` × `height` RGBA image whose pixel at (x, y) is `colour(x, y)`. */
function image(width: number, height: number, colour: (x: number, y: number) => number[]): Uint8ClampedArray {
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) rgba.set(colour(x, y), (y * width + x) * 4);
  return rgba;
}

const pixel = (rgba: Uint8ClampedArray, width: number, x: number, y: number) => [...rgba.slice((y * width + x) * 4, (y * width + x) * 4 + 4)];

describe("a thumbnail's pixels", () => {
  it("keeps each half of a two-coloured image in its own half, without blending across the edge", () => {
    const rgba = image(2048, 1536, (x) => (x < 1024 ? [200, 20, 10, 255] : [0, 40, 220, 255]));
    const thumbnail = thumbnailPixels(rgba, 2048, 1536, { width: 96, height: 72 });
    expect(thumbnail).toHaveLength(96 * 72 * 4);
    expect([0, 47].map((x) => pixel(thumbnail, 96, x, 71))).toEqual([[200, 20, 10, 255], [200, 20, 10, 255]]);
    expect([48, 95].map((x) => pixel(thumbnail, 96, x, 0))).toEqual([[0, 40, 220, 255], [0, 40, 220, 255]]);
  });

  it.each([
    { case: "fine stripes average to their mean", width: 400, height: 300, colour: (x: number) => (x % 2 ? [255, 255, 255, 255] : [0, 0, 0, 255]), expected: [128, 128, 128, 255] },
    { case: "an image no larger than the thumbnail is copied", width: 3, height: 2, colour: (x: number, y: number) => [x * 50, y * 90, 7, 255], expected: null },
  ])("$case", ({ width, height, colour, expected }) => {
    const rgba = image(width, height, colour);
    const size = expected === null ? { width, height } : { width: 96, height: 72 };
    const thumbnail = thumbnailPixels(rgba, width, height, size);
    if (expected === null) expect(thumbnail).toEqual(rgba);
    else expect(new Set(Array.from({ length: size.width * size.height }, (_, at) => pixel(thumbnail, size.width, at % size.width, Math.floor(at / size.width)).join()))).toEqual(new Set([expected.join()]));
  });

  it.each([1, 7, 64, 1536])("are the same when the image comes in strips of %i rows", (rows) => {
    const rgba = image(2048, 1536, (x, y) => [(x * 7 + y) % 256, (x ^ y) % 256, (y * 3) % 256, 255]);
    const size = { width: 96, height: 72 };
    const sampler = new ThumbnailSampler(2048, 1536, size);
    for (let firstRow = 0; firstRow < 1536; firstRow += rows) {
      const count = Math.min(rows, 1536 - firstRow);
      sampler.add(rgba.subarray(firstRow * 2048 * 4, (firstRow + count) * 2048 * 4), firstRow, count);
    }
    expect(sampler.pixels()).toEqual(thumbnailPixels(rgba, 2048, 1536, size));
  });

  it("are the same from pixels blue first whose fourth byte is no alpha", () => {
    const colour = (x: number, y: number) => [(x * 7 + y) % 256, (x ^ y) % 256, (y * 3) % 256];
    const rgba = image(640, 480, (x, y) => [...colour(x, y), 255]);
    const bgrx = image(640, 480, (x, y) => [...colour(x, y).reverse(), 0]);
    const size = { width: 96, height: 72 };
    const sampler = new ThumbnailSampler(640, 480, size);
    sampler.add(bgrx, 0, 480);
    expect(sampler.pixels({ blueFirst: true, fourthIsAlpha: false })).toEqual(thumbnailPixels(rgba, 640, 480, size));
  });
});
