// A strip thumbnail's pixels taken from a working image's RGBA pixels: each thumbnail pixel is the
// mean of a few evenly spread samples of its own area of the image. A few samples per pixel are
// plenty for a picture 96 pixels wide and cost a tiny part of what scaling every pixel would.
import type { Size } from "../workspace/intake/imageGeometry";

/** Samples taken along each side of a thumbnail pixel's area. */
const SAMPLES_PER_SIDE = 4;

/** The sample positions along one side: `samples` evenly spread points per target pixel, centred in their parts. */
function samplePositions(source: number, target: number, samples: number): Int32Array {
  const positions = new Int32Array(target * samples);
  for (let index = 0; index < positions.length; index++) {
    positions[index] = Math.min(source - 1, Math.floor(((index + 0.5) * source) / positions.length));
  }
  return positions;
}

/** The thumbnail of `rgba` (`width` × `height` pixels) at `size`. */
export function thumbnailPixels(rgba: Uint8ClampedArray, width: number, height: number, size: Size): Uint8ClampedArray<ArrayBuffer> {
  const xSamples = Math.min(SAMPLES_PER_SIDE, Math.max(1, Math.floor(width / size.width)));
  const ySamples = Math.min(SAMPLES_PER_SIDE, Math.max(1, Math.floor(height / size.height)));
  const xs = samplePositions(width, size.width, xSamples);
  const ys = samplePositions(height, size.height, ySamples);
  const count = xSamples * ySamples;
  const thumbnail = new Uint8ClampedArray(size.width * size.height * 4);
  const sums = new Uint32Array(4);
  for (let y = 0; y < size.height; y++) {
    for (let x = 0; x < size.width; x++) {
      sums.fill(0);
      for (let sy = 0; sy < ySamples; sy++) {
        const row = (ys[y * ySamples + sy] ?? 0) * width;
        for (let sx = 0; sx < xSamples; sx++) {
          const at = (row + (xs[x * xSamples + sx] ?? 0)) * 4;
          for (let channel = 0; channel < 4; channel++) sums[channel] = (sums[channel] ?? 0) + (rgba[at + channel] ?? 0);
        }
      }
      const out = (y * size.width + x) * 4;
      for (let channel = 0; channel < 4; channel++) thumbnail[out + channel] = Math.round((sums[channel] ?? 0) / count);
    }
  }
  return thumbnail;
}
