// Images at full depth: a 16-bit picture travels with the image that shows it, and is what the
// load operation fits, converts to grey and measures. What is shown, and what detection and the polarity
// decision see, are 8-bit views of it, each stretched from its darkest to its brightest level so that a
// faint scan is visible and detectable.
import type { Picture } from "../../engine-adapter/AnalysisEngine";
import type { DecodedImage } from "../workspaceState";

export type FullDepthPicture = Picture<Uint16Array>;

/** The top level of a 16-bit channel. */
export const FULL_DEPTH_TOP = 65535;

/** The 16-bit picture behind an image (which shows its `displayRgba`). */
export interface FullDepth {
  picture: FullDepthPicture;
}

const fullDepths = new WeakMap<DecodedImage, FullDepth>();

/** The 16-bit picture an image shows; null for an 8-bit image. */
export function fullDepthOf(image: DecodedImage): FullDepth | null {
  return fullDepths.get(image) ?? null;
}

/** Ties a 16-bit picture to the image that shows it. */
export function withFullDepth(image: DecodedImage, fullDepth: FullDepth): DecodedImage {
  fullDepths.set(image, fullDepth);
  return image;
}

/** Whether a picture of `channels` channels carries alpha last (grey and alpha, or RGBA). */
function hasAlpha(channels: number): boolean {
  return channels === 2 || channels === 4;
}

interface LevelRange {
  darkest: number;
  brightest: number;
}

/** The darkest and brightest level over the colour channels (alpha left out). */
export function levelRange(levels: Uint16Array, channels = 1): LevelRange {
  const colours = hasAlpha(channels) ? channels - 1 : channels;
  let darkest = FULL_DEPTH_TOP;
  let brightest = 0;
  for (let pixel = 0; pixel < levels.length; pixel += channels) {
    for (let c = 0; c < colours; c++) {
      const level = levels[pixel + c] as number;
      if (level < darkest) darkest = level;
      if (level > brightest) brightest = level;
    }
  }
  return darkest > brightest ? { darkest: 0, brightest: 0 } : { darkest, brightest };
}

/**
 * A level stretched to 0 … 255: (level − darkest) × 255 / (brightest − darkest), rounded to nearest
 * with halves upwards, in exact integers; 0 when the range is a single level.
 */
export function stretchedLevel(level: number, { darkest, brightest }: LevelRange): number {
  const span = brightest - darkest;
  return span === 0 ? 0 : Math.floor((510 * (level - darkest) + span) / (2 * span));
}

/** `stretchedLevel` of every level of the range, looked up instead of computed per pixel. */
function stretchTable(range: LevelRange): Uint8Array {
  const table = new Uint8Array(FULL_DEPTH_TOP + 1);
  for (let level = range.darkest; level <= FULL_DEPTH_TOP; level++) table[level] = stretchedLevel(Math.min(level, range.brightest), range);
  return table;
}

/**
 * The 8-bit view of a 16-bit grey raster on which detection and the polarity decision work: every
 * level stretched from the raster's darkest to its brightest level (see `stretchedLevel`).
 */
export function eightBitView(gray: Uint16Array): Uint8Array {
  const table = stretchTable(levelRange(gray));
  const view = new Uint8Array(gray.length);
  for (let index = 0; index < gray.length; index++) view[index] = table[gray[index] as number] as number;
  return view;
}

/**
 * The RGBA pixels that show a 16-bit picture: every colour channel stretched from the darkest to the
 * brightest level of all colour channels (so hues keep their balance), alpha scaled to 8 bits.
 */
export function displayRgba({ data, width, height, channels }: FullDepthPicture): Uint8ClampedArray<ArrayBuffer> {
  const table = stretchTable(levelRange(data, channels));
  const rgba = new Uint8ClampedArray(width * height * 4);
  const grey = channels < 3;
  const alpha = hasAlpha(channels);
  for (let pixel = 0, from = 0, to = 0; pixel < width * height; pixel++, from += channels, to += 4) {
    const red = table[data[from] as number] as number;
    rgba[to] = red;
    rgba[to + 1] = grey ? red : (table[data[from + 1] as number] as number);
    rgba[to + 2] = grey ? red : (table[data[from + 2] as number] as number);
    rgba[to + 3] = alpha ? Math.floor(((data[from + channels - 1] as number) + 128) / 257) : 255;
  }
  return rgba;
}

/** The region x, y, width × height of a picture, level for level. */
export function croppedPicture(
  picture: FullDepthPicture,
  region: { x: number; y: number; width: number; height: number },
): FullDepthPicture {
  const { channels } = picture;
  const data = new Uint16Array(region.width * region.height * channels);
  for (let row = 0; row < region.height; row++) {
    const from = ((region.y + row) * picture.width + region.x) * channels;
    data.set(picture.data.subarray(from, from + region.width * channels), row * region.width * channels);
  }
  return { data, width: region.width, height: region.height, channels };
}

/**
 * The picture turned clockwise by `turn` degrees about its centre onto a new size, as the canvas turns
 * 8-bit images: each new pixel's centre taken back to the picture and interpolated bilinearly between
 * the four nearest pixel centres (edges extended), rounded to the nearest level; new pixels whose
 * centre falls outside the picture are white (the top level, alpha opaque).
 */
export function rotatedPicture(
  picture: FullDepthPicture,
  turn: number,
  size: { width: number; height: number },
): FullDepthPicture {
  const { width: w, height: h, channels, data: source } = picture;
  const theta = (turn * Math.PI) / 180;
  const cos = Math.cos(theta);
  const sin = Math.sin(theta);
  const data = new Uint16Array(size.width * size.height * channels).fill(FULL_DEPTH_TOP);
  const level = (x: number, y: number, c: number) =>
    source[((Math.min(h - 1, Math.max(0, y)) * w + Math.min(w - 1, Math.max(0, x))) * channels + c)] as number;
  for (let y = 0; y < size.height; y++) {
    const dy = y + 0.5 - size.height / 2;
    for (let x = 0; x < size.width; x++) {
      const dx = x + 0.5 - size.width / 2;
      const sx = cos * dx + sin * dy + w / 2;
      const sy = -sin * dx + cos * dy + h / 2;
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      const x0 = Math.floor(sx - 0.5);
      const y0 = Math.floor(sy - 0.5);
      const fx = sx - 0.5 - x0;
      const fy = sy - 0.5 - y0;
      for (let c = 0; c < channels; c++) {
        const top = level(x0, y0, c) * (1 - fx) + level(x0 + 1, y0, c) * fx;
        const bottom = level(x0, y0 + 1, c) * (1 - fx) + level(x0 + 1, y0 + 1, c) * fx;
        data[(y * size.width + x) * channels + c] = Math.round(top * (1 - fy) + bottom * fy);
      }
    }
  }
  return { data, width: size.width, height: size.height, channels };
}
