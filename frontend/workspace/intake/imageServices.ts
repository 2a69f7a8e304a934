// The page's image services: decoding, encoding and the offscreen drawing surface. Every transform
// draws onto a surface, encodes it as PNG and decodes that again, so its result is an image like any
// other.
import type { CropRect, DecodedImage } from "../workspaceState";
import { normaliseTo360 } from "./angles";
import { cropRegion, fittedSize, resamplingBands, rotatedSize, thumbnailSize } from "./imageGeometry";

export interface RgbaPixels {
  rgba: Uint8ClampedArray;
  width: number;
  height: number;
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
 * The image resampled so that neither side exceeds `maxSide` (the image itself when it fits), or
 * null when a side of the fitted size rounds to 0.
 */
export async function fitImage(image: DecodedImage, maxSide: number): Promise<DecodedImage | null> {
  const size = fittedSize(image.naturalWidth, image.naturalHeight, maxSide);
  if (size === null) return null;
  if (size.width === image.naturalWidth && size.height === image.naturalHeight) return image;
  // A huge picture takes seconds to decode: from its bytes, the browser decodes it off this thread.
  const source = await createImageBitmap(encodedSources.get(image) ?? dataUrlBlob(image.src) ?? image);
  const { surface, context } = drawingSurface(size.width, size.height, "fitImage");
  try {
    // Band by band, each in a task of its own: one pass over a huge picture would hold the
    // interface thread for seconds.
    for (const band of resamplingBands({ width: source.width, height: source.height }, size)) {
      const part = await createImageBitmap(source, 0, band.sourceY, source.width, band.sourceHeight, {
        resizeWidth: size.width,
        resizeHeight: band.height,
        resizeQuality: "high",
      });
      context.drawImage(part, 0, band.y);
      part.close();
    }
  } finally {
    source.close();
  }
  return decodeEncoded(await encodePng(surface), "fitImage: failed to load fitted image");
}

/** The image drawn at its own size on a fresh surface, read out as RGBA. */
export function readRgba(image: DecodedImage): RgbaPixels {
  const width = image.naturalWidth;
  const height = image.naturalHeight;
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
  const { surface, context } = drawingSurface(region.width, region.height, "cropImage");
  context.drawImage(image, region.x, region.y, region.width, region.height, 0, 0, region.width, region.height);
  return decodeEncoded(await encodePng(surface), "cropImage: failed to load cropped image");
}
