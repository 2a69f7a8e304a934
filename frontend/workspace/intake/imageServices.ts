// The page's image services: decoding, encoding and the offscreen drawing surface. Every transform
// draws onto a surface, encodes it as PNG and decodes that again, so its result is an image like any
// other; a full-depth image is transformed at full depth and shown anew.
import type { CropRect, DecodedImage } from "../workspaceState";
import { normaliseTo360 } from "./angles";
import type { AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import {
  croppedPicture,
  displayRgba,
  fullDepthOf,
  rotatedPicture,
  withFullDepth,
  type FullDepthPicture,
} from "./fullDepth";
import { cropRegion, fittedSize, rotatedSize, thumbnailSize } from "./imageGeometry";

export interface RgbaPixels {
  rgba: Uint8ClampedArray;
  width: number;
  height: number;
  /**
   * For a full-depth image, the 8-bit view of its grey raster (see `eightBitView`), which detection
   * uses in place of the engine's grey conversion of these shown pixels.
   */
  fullDepthView?: Uint8Array;
}

/** The encoded bytes behind images this module decoded from a blob (their object URLs are revoked). */
const encodedSources = new WeakMap<DecodedImage, Blob>();

/** Decodes the image at `url` (a data URL, or an object URL); rejects when it cannot be decoded. */
export async function decodeImage(url: string): Promise<DecodedImage> {
  const image = new Image();
  image.src = url;
  await image.decode();
  return image;
}

async function decodeEncoded(blob: Blob | null, failure: string): Promise<DecodedImage> {
  if (blob === null) throw new Error(failure);
  const url = URL.createObjectURL(blob);
  try {
    const image = await decodeImage(url);
    encodedSources.set(image, blob);
    return image;
  } catch {
    throw new Error(failure);
  } finally {
    URL.revokeObjectURL(url);
  }
}

function encodePng(surface: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => surface.toBlob(resolve, "image/png"));
}

function drawingSurface(width: number, height: number, operation: string) {
  const surface = document.createElement("canvas");
  surface.width = width;
  surface.height = height;
  const context = surface.getContext("2d");
  if (context === null) throw new Error(`${operation}: 2D context unavailable`);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  return { surface, context };
}

const BMP_HEADER_BYTES = 14 + 108;

/**
 * RGBA pixels as an uncompressed 32-bit bitmap file (a version 4 header with an alpha mask, rows
 * from the top), which a browser decodes exactly and far faster than it encodes a PNG of the same size.
 */
function bitmapFile({ rgba, width, height }: RgbaPixels): Blob {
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

/** The image of RGBA pixels, exactly. */
export function imageOfRgba(pixels: RgbaPixels, operation: string): Promise<DecodedImage> {
  return decodeEncoded(bitmapFile(pixels), `${operation}: failed to load the image`);
}

/** The bytes of a base64 data URL as a blob; null for any other URL. */
export function dataUrlBlob(url: string): Blob | null {
  const match = /^data:([^;,]*)(?:;[^,]*)?;base64,/.exec(url);
  if (match === null) return null;
  const binary = atob(url.slice(match[0].length));
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index++) bytes[index] = binary.charCodeAt(index);
  return new Blob([bytes], { type: match[1] ?? "" });
}

/**
 * The image resampled by the engine's area averaging so that neither side exceeds `maxSide` (the
 * image itself when it fits), or null when a side of the fitted size rounds to 0. A full-depth image
 * is fitted at full depth.
 */
export async function fitImage(
  image: DecodedImage,
  maxSide: number,
  engine: () => Promise<AnalysisEngine>,
): Promise<DecodedImage | null> {
  const size = fittedSize(image.naturalWidth, image.naturalHeight, maxSide);
  if (size === null) return null;
  if (size.width === image.naturalWidth && size.height === image.naturalHeight) return image;
  const resampler = await engine();
  const full = fullDepthOf(image);
  if (full !== null) return fullDepthImage(resampler.resample(full.picture, size.width, size.height));
  const { rgba, width, height } = readRgba(image);
  const data = new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.length);
  const fitted = resampler.resample({ data, width, height, channels: 4 }, size.width, size.height);
  const fittedRgba = new Uint8ClampedArray(fitted.data.buffer, fitted.data.byteOffset, fitted.data.length);
  return imageOfRgba({ rgba: fittedRgba, width: size.width, height: size.height }, "fitImage");
}

/** The image that shows a 16-bit picture (see `displayRgba`), carrying the picture with it. */
export async function fullDepthImage(picture: FullDepthPicture): Promise<DecodedImage> {
  const shown = displayRgba(picture);
  const image = await imageOfRgba({ rgba: shown, width: picture.width, height: picture.height }, "fullDepthImage");
  return withFullDepth(image, { picture, shown });
}

/** The image drawn at its own size on a fresh surface, read out as RGBA (a full-depth image's shown pixels as they are). */
export function readRgba(image: DecodedImage): RgbaPixels {
  const width = image.naturalWidth;
  const height = image.naturalHeight;
  const full = fullDepthOf(image);
  if (full !== null) return { rgba: full.shown, width, height };
  const { context } = drawingSurface(width, height, "readRgba");
  context.drawImage(image, 0, 0);
  return { rgba: context.getImageData(0, 0, width, height).data, width, height };
}

/** The recent-image thumbnail: at most 96 pixels on the longer side, JPEG at quality 0.7. */
export function thumbnailDataUrl(image: DecodedImage): string {
  const size = thumbnailSize(image.naturalWidth, image.naturalHeight);
  const { surface, context } = drawingSurface(size.width, size.height, "thumbnail");
  context.drawImage(image, 0, 0, size.width, size.height);
  return surface.toDataURL("image/jpeg", 0.7);
}

/** The image turned by `angle` degrees clockwise on a surface just large enough, filled with `fill`. */
export async function rotateImage(image: DecodedImage, angle: number, fill = "#ffffff"): Promise<DecodedImage> {
  const turn = normaliseTo360(angle);
  if (turn === 0) return image;
  const width = image.naturalWidth;
  const height = image.naturalHeight;
  const size = rotatedSize(width, height, turn);
  const full = fullDepthOf(image);
  if (full !== null && fill === "#ffffff") return fullDepthImage(rotatedPicture(full.picture, turn, size));
  const { surface, context } = drawingSurface(size.width, size.height, "rotateImage");
  context.fillStyle = fill;
  context.fillRect(0, 0, size.width, size.height);
  context.translate(size.width / 2, size.height / 2);
  context.rotate((turn * Math.PI) / 180);
  context.drawImage(image, -width / 2, -height / 2);
  return decodeEncoded(await encodePng(surface), "rotateImage: failed to load rotated image");
}

/** The whole-pixel region of the crop rectangle, copied pixel for pixel. */
export async function cropImage(image: DecodedImage, rect: CropRect): Promise<DecodedImage> {
  const region = cropRegion(rect, image.naturalWidth, image.naturalHeight);
  if (region.width <= 0 || region.height <= 0) throw new Error("cropImage: invalid crop region");
  const full = fullDepthOf(image);
  if (full !== null) return fullDepthImage(croppedPicture(full.picture, region));
  const { surface, context } = drawingSurface(region.width, region.height, "cropImage");
  context.drawImage(image, region.x, region.y, region.width, region.height, 0, 0, region.width, region.height);
  return decodeEncoded(await encodePng(surface), "cropImage: failed to load cropped image");
}
