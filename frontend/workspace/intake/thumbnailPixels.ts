// A thumbnail's pixels taken from an image's RGBA pixels: each thumbnail pixel is the mean of a few
// evenly spread samples of its own area of the image. A few samples per pixel are plenty for a picture
// 96 pixels wide and cost a tiny part of what scaling every pixel would. The samples can be taken from
// the image a strip of rows at a time, as it is read.
import type { Size } from "./imageGeometry";
import { RGBA_LAYOUT, type StripLayout } from "./bitmapReadout";
import { surface } from "./offscreenSurface";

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

/** The sums of each thumbnail pixel's samples, added up as the image's rows come. */
export class ThumbnailSampler {
  private readonly xSamples: number;
  private readonly ySamples: number;
  private readonly xs: Int32Array;
  private readonly ys: Int32Array;
  private readonly sums: Uint32Array;

  constructor(
    private readonly width: number,
    height: number,
    private readonly size: Size,
  ) {
    this.xSamples = Math.min(SAMPLES_PER_SIDE, Math.max(1, Math.floor(width / size.width)));
    this.ySamples = Math.min(SAMPLES_PER_SIDE, Math.max(1, Math.floor(height / size.height)));
    this.xs = samplePositions(width, size.width, this.xSamples);
    this.ys = samplePositions(height, size.height, this.ySamples);
    this.sums = new Uint32Array(size.width * size.height * 4);
  }

  /** Adds the samples that lie in `rows` rows of RGBA pixels, the first of them the image's row `firstRow`. */
  add(strip: Uint8ClampedArray, firstRow: number, rows: number): void {
    const { width, size, xs, xSamples, ySamples, sums } = this;
    this.ys.forEach((row, index) => {
      if (row < firstRow || row >= firstRow + rows) return;
      const rowStart = (row - firstRow) * width;
      const sumsRow = Math.floor(index / ySamples) * size.width * 4;
      for (let x = 0; x < size.width; x++) {
        for (let sx = 0; sx < xSamples; sx++) {
          const at = (rowStart + (xs[x * xSamples + sx] ?? 0)) * 4;
          for (let channel = 0; channel < 4; channel++) sums[sumsRow + x * 4 + channel] += strip[at + channel] ?? 0;
        }
      }
    });
  }

  /**
   * The thumbnail's RGBA pixels, once every row of the image has been added in `layout` (a blue-first
   * layout's channels put in order, and a fourth byte that is no alpha made opaque).
   */
  pixels(layout: StripLayout = RGBA_LAYOUT): Uint8ClampedArray<ArrayBuffer> {
    const count = this.xSamples * this.ySamples;
    const thumbnail = new Uint8ClampedArray(this.sums.length);
    this.sums.forEach((sum, at) => (thumbnail[at] = Math.round(sum / count)));
    for (let at = 0; at < thumbnail.length; at += 4) {
      if (layout.blueFirst) [thumbnail[at], thumbnail[at + 2]] = [thumbnail[at + 2] as number, thumbnail[at] as number];
      if (!layout.fourthIsAlpha) thumbnail[at + 3] = 255;
    }
    return thumbnail;
  }
}

/** The thumbnail of `rgba` (`width` × `height` pixels) at `size`. */
export function thumbnailPixels(rgba: Uint8ClampedArray, width: number, height: number, size: Size): Uint8ClampedArray<ArrayBuffer> {
  const sampler = new ThumbnailSampler(width, height, size);
  sampler.add(rgba, 0, height);
  return sampler.pixels();
}

/** A thumbnail's pixels as a JPEG at quality 0.7. */
export function thumbnailJpeg(pixels: Uint8ClampedArray<ArrayBuffer>, size: Size): Promise<Blob> {
  const { canvas, context } = surface(size.width, size.height, "thumbnailJpeg");
  context.putImageData(new ImageData(pixels, size.width, size.height), 0, 0);
  return canvas.convertToBlob({ type: "image/jpeg", quality: 0.7 });
}
