// The page's own grey conversion and polarity rule, used when an image is loaded. They differ from
// the engine's on purpose (double-precision luma, real-valued means, a border band of 10 %).
import type { AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import type { Polarity } from "../../engine-adapter/types";

/**
 * The grey raster of an RGBA raster: each pixel's luma (0.299 R + 0.587 G) + 0.114 B, rounded half up;
 * written into `gray` when given (a raster of the same size).
 */
export function pageSideGrayscale(rgba: ArrayLike<number>, width: number, height: number, gray = new Uint8Array(width * height)): Uint8Array {
  const pixelCount = width * height;
  for (let pixel = 0, channel = 0; pixel < pixelCount; pixel++, channel += 4) {
    // The order of the additions is part of the result; the rounded luma never leaves 0 … 255.
    const luma = 0.299 * rgba[channel] + 0.587 * rgba[channel + 1] + 0.114 * rgba[channel + 2];
    gray[pixel] = Math.round(luma);
  }
  return gray;
}

/** Rows the engine converts at a time: little of its memory for the pixels staged, whatever the picture's size. */
const ENGINE_ROWS = 64;

/**
 * The same grey raster made by `engine` when there is one (its luma of 8-bit RGB is this rule, bit for
 * bit, and faster), a strip of rows at a time.
 */
export function pageGrayscaleBy(
  engine: AnalysisEngine | null,
  rgba: Uint8ClampedArray | Uint8Array,
  width: number,
  height: number,
  gray = new Uint8Array(width * height),
): Uint8Array {
  if (engine === null) return pageSideGrayscale(rgba, width, height, gray);
  for (let firstRow = 0; firstRow < height; firstRow += ENGINE_ROWS) {
    const rows = Math.min(ENGINE_ROWS, height - firstRow);
    const pixels = { from: firstRow * width, to: (firstRow + rows) * width };
    engine.pixelsToLuma(rgba.subarray(4 * pixels.from, 4 * pixels.to), width, rows, gray.subarray(pixels.from, pixels.to));
  }
  return gray;
}

/**
 * "dark-on-light" when the mean of the border band is above the mean of the interior, otherwise
 * "light-on-dark" (also when either region has no pixels). The band is floor(10 %) of the shorter side.
 */
export function pageSidePolarity(gray: ArrayLike<number>, width: number, height: number): Polarity {
  const band = Math.floor(Math.min(width, height) * 0.1);
  let borderSum = 0;
  let borderCount = 0;
  let interiorSum = 0;
  let interiorCount = 0;
  for (let y = 0; y < height; y++) {
    const rowInBand = y < band || y >= height - band;
    for (let x = 0; x < width; x++) {
      const value = gray[y * width + x];
      if (rowInBand || x < band || x >= width - band) {
        borderSum += value;
        borderCount++;
      } else {
        interiorSum += value;
        interiorCount++;
      }
    }
  }
  // An empty region's mean is NaN, and every comparison with NaN is false.
  return borderSum / borderCount > interiorSum / interiorCount ? "dark-on-light" : "light-on-dark";
}
