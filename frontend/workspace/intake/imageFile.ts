// The file-reading step: the bytes of a file (or of a recent image) made into a decoded picture, or
// refused with the reason. The content decides, whatever the file's name or type says: an empty file,
// one that is not a PNG, JPEG or TIFF, one over its format's size limit, one whose dimensions are too
// large, and one that is damaged or cut short are each refused before anything is loaded. 8-bit PNG
// and JPEG are decoded by the browser as they always were; a 16-bit PNG by `fast-png` and a TIFF by
// `tiff`, a 16-bit picture kept at full depth. Runs in the image worker (`createImageBitmap`, no
// image elements).
import { decode as decodePng } from "fast-png";
import type { Picture } from "../../engine-adapter/AnalysisEngine";
import { DROP_ZONE_SIZE_LIMIT, TIFF_SIZE_LIMIT } from "./fileCheck";
import type { FullDepthPicture } from "./fullDepth";
import { ImageRefusal } from "./imageRefusal";
import type { RgbaPixels } from "./imageServices";
import { decodeTiff, tiffHeader } from "./tiffPicture";
import { isTruncatedImage } from "./truncation";

/**
 * A decoded picture before it is fitted: decoded by the browser, 8-bit RGBA pixels, or a 16-bit
 * picture at full depth.
 */
export type DecodedPicture =
  | { kind: "bitmap"; bitmap: ImageBitmap }
  | { kind: "rgba"; pixels: RgbaPixels }
  | { kind: "full-depth"; picture: FullDepthPicture };

/** The largest side a browser draws on a surface. */
export const MAX_IMAGE_SIDE = 32_767;
/** The most pixels a browser draws on one surface (16,384 × 16,384). */
export const MAX_IMAGE_PIXELS = 268_435_456;

type Format = "png" | "jpeg" | "tiff";

const SIGNATURES: readonly [Format, readonly number[]][] = [
  ["png", [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]],
  ["jpeg", [0xff, 0xd8, 0xff]],
  ["tiff", [0x49, 0x49, 0x2a, 0x00]],
  ["tiff", [0x4d, 0x4d, 0x00, 0x2a]],
];

function formatOf(bytes: Uint8Array): Format | null {
  const known = SIGNATURES.find(([, signature]) => signature.every((value, index) => bytes[index] === value));
  return known === undefined ? null : known[0];
}

interface Dimensions {
  width: number;
  height: number;
}

/** The size a PNG's header states; null when the header is cut short. */
function pngDimensions(bytes: Uint8Array): Dimensions | null {
  if (bytes.length < 24) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

/** The size a JPEG's frame header states; null when no frame header comes before the first scan. */
function jpegDimensions(bytes: Uint8Array): Dimensions | null {
  let offset = 2;
  while (offset + 9 < bytes.length && bytes[offset] === 0xff) {
    const marker = bytes[offset + 1] as number;
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) {
      return {
        height: ((bytes[offset + 5] as number) << 8) | (bytes[offset + 6] as number),
        width: ((bytes[offset + 7] as number) << 8) | (bytes[offset + 8] as number),
      };
    }
    if (marker === 0xda) return null;
    offset += 2 + (((bytes[offset + 2] as number) << 8) | (bytes[offset + 3] as number));
  }
  return null;
}

/** Channels per colour type of a PNG: grey, RGB, palette, grey and alpha, RGBA. */
const PNG_CHANNELS: Record<number, number> = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

/**
 * Refuses a picture whose size a browser cannot draw, or whose levels would not fit in as many
 * samples as an 8-bit picture of the largest size has pixels (`channels` is counted for full depth).
 */
function checkDimensions({ width, height }: Dimensions, channels = 1): void {
  if (width === 0 || height === 0) throw new ImageRefusal("fileDamaged");
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || width * height * channels > MAX_IMAGE_PIXELS) {
    throw new ImageRefusal("dimensionsTooLarge");
  }
}

/** A decoded TIFF picture: a 16-bit one at full depth, an 8-bit one as its RGBA pixels. */
function pictureOfTiff(picture: Picture): DecodedPicture {
  const { data, width, height, channels } = picture;
  if (data instanceof Uint16Array) return { kind: "full-depth", picture: { data, width, height, channels } };
  const rgba = new Uint8ClampedArray(width * height * 4);
  const alpha = channels === 2 || channels === 4;
  for (let pixel = 0, from = 0; pixel < width * height; pixel++, from += channels) {
    const red = data[from] as number;
    rgba[4 * pixel] = red;
    rgba[4 * pixel + 1] = channels < 3 ? red : (data[from + 1] as number);
    rgba[4 * pixel + 2] = channels < 3 ? red : (data[from + 2] as number);
    rgba[4 * pixel + 3] = alpha ? (data[from + channels - 1] as number) : 255;
  }
  return { kind: "rgba", pixels: { rgba, width, height } };
}

function decodeSixteenBitPng(bytes: Uint8Array): DecodedPicture {
  let png: ReturnType<typeof decodePng>;
  try {
    png = decodePng(bytes);
  } catch {
    throw new ImageRefusal("fileDamaged");
  }
  if (!(png.data instanceof Uint16Array)) throw new ImageRefusal("fileDamaged");
  return { kind: "full-depth", picture: { data: png.data, width: png.width, height: png.height, channels: png.channels } };
}

async function decodeByBrowser(bytes: Uint8Array, type: string): Promise<DecodedPicture> {
  try {
    return { kind: "bitmap", bitmap: await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type })) };
  } catch {
    throw new ImageRefusal("fileDamaged");
  }
}

/**
 * The decoded picture of a file's bytes; rejects with an `ImageRefusal` saying why when there is none.
 * The one entry through which files and recent images become images.
 */
export async function decodeImageFile(bytes: Uint8Array): Promise<DecodedPicture> {
  if (bytes.length === 0) throw new ImageRefusal("fileEmpty");
  const format = formatOf(bytes);
  if (format === null) throw new ImageRefusal("notAnImage");
  if (format === "tiff") {
    if (bytes.length > TIFF_SIZE_LIMIT) throw new ImageRefusal("tiffTooLarge");
    const header = tiffHeader(bytes);
    checkDimensions(header, header.bitsPerSample === 16 ? header.samplesPerPixel : 1);
    return pictureOfTiff(decodeTiff(bytes, header));
  }
  if (bytes.length > DROP_ZONE_SIZE_LIMIT) throw new ImageRefusal("fileTooLarge");
  if (isTruncatedImage(bytes)) throw new ImageRefusal("fileDamaged");
  const dimensions = format === "png" ? pngDimensions(bytes) : jpegDimensions(bytes);
  if (dimensions === null) throw new ImageRefusal("fileDamaged");
  const sixteenBit = format === "png" && bytes[24] === 16;
  checkDimensions(dimensions, sixteenBit ? (PNG_CHANNELS[bytes[25] as number] ?? 4) : 1);
  if (sixteenBit) return decodeSixteenBitPng(bytes);
  return decodeByBrowser(bytes, format === "png" ? "image/png" : "image/jpeg");
}
