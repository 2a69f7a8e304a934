// The pixel work of the load operation, done in the image worker so that the interface never waits on
// it: a decoded picture fitted to the largest side by the engine's resampling, its grey raster (16-bit
// for a full-depth picture), the membrane's polarity verdict, the recent-image thumbnail, the bitmap
// of the working image and the copies of it the canvas shows; then, once the image can be shown, the
// engine's own grey raster that detection works on. An opaque picture's grey rasters and thumbnail
// are made from its pixels a strip at a time, without a copy of them all; the thumbnail is sampled
// from the pixels (`thumbnailPixels.ts`). Rotation and crop draw on an offscreen surface and go
// through PNG, as they always did.
import type { AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import type { PolarityVerdict } from "../../engine-adapter/types";
import { croppedPicture, displayRgba, eightBitView, rotatedPicture, type FullDepthPicture } from "./fullDepth";
import type { DecodedPicture } from "./imageFile";
import { fittedSize, rotatedSize, thumbnailSize, type PixelRegion, type Size } from "./imageGeometry";
import { pageGrayscaleBy, pageSideGrayscale } from "./pageGrayscale";
import { isOpaque, visitOpaqueStrips, type StripLayout } from "./bitmapReadout";
import { surface } from "./offscreenSurface";
import { takeRaster } from "./spareRaster";
import { ThumbnailSampler, thumbnailJpeg, thumbnailPixels } from "./thumbnailPixels";

/** Everything the load operation puts in place for a working image, made off the interface thread. */
export interface PreparedPixels {
  /** The working image, ready to draw. */
  bitmap: ImageBitmap;
  width: number;
  height: number;
  /**
   * Its RGBA pixels; null for an opaque picture that needed no fitting, whose grey rasters are made
   * from strips of `bitmap`.
   */
  rgba: Uint8ClampedArray<ArrayBuffer> | null;
  /** The grey raster that quantification measures, at the image's own depth. */
  gray: Uint8Array | Uint16Array;
  /** For a full-depth image: its fitted 16-bit picture and the 8-bit view of its grey raster. */
  fullDepth: { picture: FullDepthPicture; view: Uint8Array } | null;
  /** The membrane's verdict on the grey raster (on its 8-bit view at full depth); null without an engine. */
  verdict: PolarityVerdict | null;
  /** The thumbnail (at most 96 pixels on the longer side, JPEG at quality 0.7), when asked for. */
  thumbnail: Blob | null;
  /**
   * The raster detection works on, when it was made with the grey raster (an opaque 8-bit picture
   * read out a strip at a time while the engine was there); otherwise made once the image is shown.
   */
  detection: DetectionRaster | null;
}

/** The engine's grey raster of a working image that detection works on, with the membrane's verdict on it. */
export interface DetectionRaster {
  gray: Uint8Array;
  verdict: PolarityVerdict;
}

/** A transform of the working image: a turn (degrees in [0, 360)) onto a fill, or a crop region. */
export type Transform = { turn: number; fill: string } | { region: PixelRegion };

/**
 * The worker's engine: the one loaded by now (null while it loads or when it failed), and the one a
 * step that cannot do without it waits for.
 */
export interface EngineAccess {
  now(): AnalysisEngine | null;
  needed(): Promise<AnalysisEngine>;
}

/** A picture the image worker is handed: one decoded by the browser, or one at full depth. */
export type SourcePicture = { kind: "bitmap"; bitmap: ImageBitmap } | { kind: "full-depth"; picture: FullDepthPicture };

/** A bitmap drawn at its own size and read out as RGBA. */
export function readRgba(bitmap: ImageBitmap): Uint8ClampedArray<ArrayBuffer> {
  const { context } = surface(bitmap.width, bitmap.height, "readRgba");
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
}

const BMP_HEADER_BYTES = 14 + 108;

/**
 * RGBA pixels as an uncompressed 32-bit bitmap file (a version 4 header with an alpha mask, rows from
 * the top), which the browser decodes exactly as it decodes any image file.
 */
function bitmapFile(rgba: Uint8ClampedArray, width: number, height: number): Blob {
  const file = new ArrayBuffer(BMP_HEADER_BYTES + 4 * width * height);
  const header = new DataView(file, 0, BMP_HEADER_BYTES);
  const fields: [offset: number, value: number, bytes: 2 | 4][] = [
    [0, 0x4d42, 2], // "BM"
    [2, file.byteLength, 4],
    [10, BMP_HEADER_BYTES, 4],
    [14, 108, 4],
    [18, width, 4],
    [22, -height, 4],
    [26, 1, 2],
    [28, 32, 2],
    [30, 3, 4], // bit fields
    [34, 4 * width * height, 4],
    [54, 0x00ff0000, 4], // red, green, blue and alpha masks
    [58, 0x0000ff00, 4],
    [62, 0x000000ff, 4],
    [66, 0xff000000, 4],
    [70, 0x73524742, 4], // sRGB
  ];
  for (const [offset, value, bytes] of fields) {
    if (bytes === 2) header.setUint16(offset, value, true);
    else header.setUint32(offset, value >>> 0, true);
  }
  const pixels = new Uint8Array(file, BMP_HEADER_BYTES);
  for (let at = 0; at < pixels.length; at += 4) {
    pixels[at] = rgba[at + 2] as number;
    pixels[at + 1] = rgba[at + 1] as number;
    pixels[at + 2] = rgba[at] as number;
    pixels[at + 3] = rgba[at + 3] as number;
  }
  return new Blob([file], { type: "image/bmp" });
}

/**
 * The image of RGBA pixels and the pixels it shows when read out: opaque pixels exactly as they are;
 * pixels with any transparency as a decoded image file of them reads out, premultiplied and back.
 */
async function imageOfRgba(rgba: Uint8ClampedArray<ArrayBuffer>, width: number, height: number) {
  if (isOpaque(rgba)) return { bitmap: await createImageBitmap(new ImageData(rgba, width, height)), rgba };
  const bitmap = await createImageBitmap(bitmapFile(rgba, width, height));
  return { bitmap, rgba: readRgba(bitmap) };
}

function resampledRgba(engine: AnalysisEngine, rgba: Uint8ClampedArray, from: { width: number; height: number }, to: { width: number; height: number }) {
  const data = new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.length);
  const fitted = engine.resample({ data, width: from.width, height: from.height, channels: 4 }, to.width, to.height).data;
  return new Uint8ClampedArray(fitted.buffer as ArrayBuffer, fitted.byteOffset, fitted.length);
}

/** The membrane's verdict on `gray`, or null without an engine. */
function verdictOn(engine: AnalysisEngine | null, gray: Uint8Array, width: number, height: number): PolarityVerdict | null {
  return engine === null ? null : engine.membranePolarity(gray, width, height);
}

/**
 * The raster detection works on for 8-bit pixels: the engine's grey conversion of them, with the
 * membrane's verdict on it. (At full depth it is the 8-bit view, judged with the image.) Without
 * `rgba`, the pixels are taken from `bitmap` a strip at a time; null when that cannot be done.
 */
export async function detectionRaster(
  { bitmap, rgba, width, height }: Pick<PreparedPixels, "bitmap" | "rgba" | "width" | "height">,
  engine: AnalysisEngine,
): Promise<DetectionRaster | null> {
  let gray: Uint8Array;
  if (rgba !== null) gray = engine.rgbaToGrayscale(rgba, width, height);
  else {
    gray = new Uint8Array(width * height);
    const converted = (strip: Uint8ClampedArray, firstRow: number, rows: number) =>
      gray.set(engine.rgbaToGrayscale(strip, width, rows), firstRow * width);
    if ((await visitOpaqueStrips(bitmap, converted)) === null) return null;
  }
  return { gray, verdict: engine.membranePolarity(gray, width, height) };
}

/**
 * The working image resampled once to the size the canvas shows it at, as smoothly as the browser
 * draws, so that the canvas redraws it pixel for pixel.
 */
export function displayCopy(bitmap: ImageBitmap, width: number, height: number): ImageBitmap {
  const { canvas, context } = surface(width, height, "displayCopy");
  context.drawImage(bitmap, 0, 0, width, height);
  return canvas.transferToImageBitmap();
}

/** The thumbnail's pixels of `rgba` at `thumbnail`, when one is wanted. */
const thumbnailOf = (rgba: Uint8ClampedArray, size: Size, thumbnail: Size | null) =>
  thumbnail === null ? null : thumbnailPixels(rgba, size.width, size.height, thumbnail);

async function preparedFullDepth(picture: FullDepthPicture, size: Size, engine: AnalysisEngine, thumbnail: Size | null) {
  const fitted = size.width === picture.width && size.height === picture.height ? picture : engine.resample(picture, size.width, size.height);
  const rgba = displayRgba(fitted);
  const gray = engine.gray16(fitted);
  const view = eightBitView(gray);
  const verdict = engine.membranePolarity(view, size.width, size.height);
  return {
    bitmap: await createImageBitmap(new ImageData(rgba, size.width, size.height)),
    rgba,
    gray,
    fullDepth: { picture: fitted, view },
    verdict,
    detection: null,
    thumbnail: thumbnailOf(rgba, size, thumbnail),
  };
}

/**
 * The page's grey raster of an opaque bitmap and the thumbnail's pixels, made a strip at a time, and
 * with an engine the grey raster detection works on too, from the same strips (reading the pixels out
 * takes far longer than converting them); null when it is not an opaque sRGB picture.
 */
async function stripwisePixels(bitmap: ImageBitmap, engine: AnalysisEngine | null, thumbnail: Size | null) {
  const { width, height } = bitmap;
  const gray = takeRaster(width * height);
  const detectionGray = engine === null ? null : takeRaster(width * height);
  const sampler = thumbnail === null ? null : new ThumbnailSampler(width, height, thumbnail);
  const visit = (strip: Uint8ClampedArray, firstRow: number, rows: number, layout: StripLayout) => {
    const rowsOf = (raster: Uint8Array<ArrayBuffer>) => raster.subarray(firstRow * width, (firstRow + rows) * width);
    if (engine === null || detectionGray === null) pageSideGrayscale(strip, width, rows, rowsOf(gray));
    else {
      engine.pixelsToLuma(strip, width, rows, rowsOf(gray), layout.blueFirst);
      engine.pixelsToGrayscale(strip, width, rows, rowsOf(detectionGray), layout.blueFirst);
    }
    sampler?.add(strip, firstRow, rows);
  };
  // The engine takes the strips as the bitmap holds them; the page's own conversion takes RGBA.
  const layout = await visitOpaqueStrips(bitmap, visit, engine !== null);
  return layout === null ? null : { gray, detectionGray, thumbnail: sampler?.pixels(layout) ?? null };
}

async function preparedEightBit(
  decoded: Exclude<DecodedPicture, { kind: "full-depth" }>,
  size: Size,
  engine: EngineAccess,
  thumbnail: Size | null,
) {
  if (decoded.kind === "bitmap" && decoded.bitmap.width === size.width && decoded.bitmap.height === size.height) {
    const now = engine.now();
    const read = await stripwisePixels(decoded.bitmap, now, thumbnail);
    if (read !== null) {
      const { detectionGray, ...pixels } = read;
      const verdict = verdictOn(now, pixels.gray, size.width, size.height);
      const detection = now === null || detectionGray === null ? null : { gray: detectionGray, verdict: now.membranePolarity(detectionGray, size.width, size.height) };
      return { bitmap: decoded.bitmap, rgba: null, fullDepth: null, verdict, detection, ...pixels };
    }
  }
  let shown =
    decoded.kind === "bitmap"
      ? { bitmap: decoded.bitmap, rgba: readRgba(decoded.bitmap) }
      : await imageOfRgba(decoded.pixels.rgba as Uint8ClampedArray<ArrayBuffer>, decoded.pixels.width, decoded.pixels.height);
  if (shown.bitmap.width !== size.width || shown.bitmap.height !== size.height) {
    const from = { width: shown.bitmap.width, height: shown.bitmap.height };
    shown = await imageOfRgba(resampledRgba(await engine.needed(), shown.rgba, from, size), size.width, size.height);
  }
  const gray = pageGrayscaleBy(engine.now(), shown.rgba, size.width, size.height);
  const verdict = verdictOn(engine.now(), gray, size.width, size.height);
  return { ...shown, gray, fullDepth: null, verdict, detection: null, thumbnail: thumbnailOf(shown.rgba, size, thumbnail) };
}

/**
 * The working image of a decoded picture with everything derived from it, and its thumbnail when
 * asked for; null when a side of the fitted size rounds to 0 pixels. Fitting and full depth wait for
 * the engine; an 8-bit picture that fits does not, and comes without the membrane's verdict while
 * there is no engine. `sized` hears the working image's size and the bytes of its levels before the
 * pixel work starts.
 */
export async function preparePicture(
  decoded: DecodedPicture,
  maxSide: number,
  engine: EngineAccess,
  thumbnail: boolean,
  sized: (size: Size, bytesPerLevel: 1 | 2) => void = () => {},
): Promise<PreparedPixels | null> {
  const source =
    decoded.kind === "bitmap" ? decoded.bitmap : decoded.kind === "rgba" ? decoded.pixels : decoded.picture;
  const size = fittedSize(source.width, source.height, maxSide);
  if (size === null) return null;
  sized(size, decoded.kind === "full-depth" ? 2 : 1);
  const thumbnailFit = thumbnail ? thumbnailSize(size.width, size.height) : null;
  const { thumbnail: sampled, ...prepared } =
    decoded.kind === "full-depth"
      ? await preparedFullDepth(decoded.picture, size, await engine.needed(), thumbnailFit)
      : await preparedEightBit(decoded, size, engine, thumbnailFit);
  const jpeg = sampled === null || thumbnailFit === null ? null : await thumbnailJpeg(sampled, thumbnailFit);
  return { ...prepared, ...size, thumbnail: jpeg };
}

/** A surface encoded as PNG and decoded again, as every transform's result is. */
async function throughPng(canvas: OffscreenCanvas, failure: string): Promise<DecodedPicture> {
  try {
    return { kind: "bitmap", bitmap: await createImageBitmap(await canvas.convertToBlob({ type: "image/png" })) };
  } catch {
    throw new Error(failure);
  }
}

/**
 * A picture turned clockwise onto a surface just large enough and filled with `fill`, or the region
 * of a crop copied pixel for pixel. A full-depth picture is transformed at full depth (a turn only
 * onto white, the fill a full-depth picture has).
 */
export async function transformedPicture(source: SourcePicture, transform: Transform): Promise<DecodedPicture> {
  if (source.kind === "full-depth") {
    const { picture } = source;
    if ("region" in transform) return { kind: "full-depth", picture: croppedPicture(picture, transform.region) };
    if (transform.fill === "#ffffff") {
      return { kind: "full-depth", picture: rotatedPicture(picture, transform.turn, rotatedSize(picture.width, picture.height, transform.turn)) };
    }
  }
  const bitmap = source.kind === "bitmap" ? source.bitmap : await createImageBitmap(new ImageData(displayRgba(source.picture), source.picture.width, source.picture.height));
  if ("region" in transform) {
    const { x, y, width, height } = transform.region;
    const { canvas, context } = surface(width, height, "cropImage");
    context.drawImage(bitmap, x, y, width, height, 0, 0, width, height);
    return throughPng(canvas, "cropImage: failed to load cropped image");
  }
  const size = rotatedSize(bitmap.width, bitmap.height, transform.turn);
  const { canvas, context } = surface(size.width, size.height, "rotateImage");
  context.fillStyle = transform.fill;
  context.fillRect(0, 0, size.width, size.height);
  context.translate(size.width / 2, size.height / 2);
  context.rotate((transform.turn * Math.PI) / 180);
  context.drawImage(bitmap, -bitmap.width / 2, -bitmap.height / 2);
  return throughPng(canvas, "rotateImage: failed to load rotated image");
}
