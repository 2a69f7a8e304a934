import { describe, expect, it } from "vitest";
import { rgbPng, tiffFile } from "../../e2e/support/images.js";
import { checkDroppedFile } from "./fileCheck";
import { decodeImageFile } from "./imageFile";
import { refusalOf } from "./imageRefusal";
import { isTruncatedImage } from "./truncation";

describe("the check before a file is read", () => {
  it.each([
    ["a PNG of exactly 10,485,760 bytes", 10_485_760, "image/png", "blot.png", null],
    ["one byte more", 10_485_761, "image/png", "blot.png", "fileTooLarge"],
    ["a JPEG", 1, "image/jpeg", "blot.jpg", null],
    ["the type image/jpg", 1, "image/jpg", "blot.jpg", null],
    ["a WebP", 1, "image/webp", "blot.webp", "invalidFormat"],
    ["a GIF", 1, "image/gif", "blot.gif", "invalidFormat"],
    ["an upper-case type", 1, "image/PNG", "blot.png", "invalidFormat"],
    ["a type with parameters", 1, "image/png; charset=x", "blot.png", "invalidFormat"],
    ["no type at all", 1, "", "blot.png", "invalidFormat"],
    ["a large file of another type: the size is checked first", 20_000_000, "text/plain", "a.txt", "fileTooLarge"],
    ["a TIFF of 256 MiB", 268_435_456, "image/tiff", "scan.tif", null],
    ["a TIFF one byte over 256 MiB", 268_435_457, "image/tiff", "scan.tif", "tiffTooLarge"],
    ["a TIFF by its name where the system gives no type", 50_000_000, "", "scan.TIFF", null],
    ["a large file named .tif with another type", 50_000_000, "text/plain", "scan.tif", "fileTooLarge"],
  ])("%s", (_, size, type, name, expected) => {
    expect(checkDroppedFile({ size, type, name })).toBe(expected);
  });
});

async function refusalOfBytes(bytes: Uint8Array): Promise<string | null> {
  try {
    await decodeImageFile(bytes);
  } catch (error) {
    return refusalOf(error);
  }
  return null;
}

/** A PNG whose header states `width` × `height` (its data is never read). */
function pngOfSize(width: number, height: number, bitDepth = 8, colourType = 2): Uint8Array {
  const bytes = new Uint8Array(rgbPng(2, 2, () => [1, 2, 3]));
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  bytes[24] = bitDepth;
  bytes[25] = colourType;
  return bytes;
}

describe("the check of a file's content", () => {
  const svg = new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>');
  const gif = new TextEncoder().encode("GIF89a\x01\x00\x01\x00");
  const whole = new Uint8Array(rgbPng(40, 30, (x, y) => [x * 6, y * 8, 128]));
  it.each([
    ["an empty file", new Uint8Array(0), "fileEmpty"],
    ["an SVG named .png", svg, "notAnImage"],
    ["a GIF", gif, "notAnImage"],
    ["a PNG cut short", whole.slice(0, whole.length - 20), "fileDamaged"],
    ["a PNG over 10 MiB whatever its name", new Uint8Array(10_485_761).fill(0).map((_, i) => whole[i] ?? 0), "fileTooLarge"],
    ["a PNG wider than 32,767 pixels", pngOfSize(40_000, 10), "dimensionsTooLarge"],
    ["a PNG of more than 16,384 × 16,384 pixels", pngOfSize(20_000, 20_000), "dimensionsTooLarge"],
    ["a 16-bit RGBA PNG of 16,384 × 16,384 pixels", pngOfSize(16_384, 16_384, 16, 6), "dimensionsTooLarge"],
    ["a PNG of no pixels", pngOfSize(0, 10), "fileDamaged"],
    ["a TIFF cut inside its header", new Uint8Array(tiffFile(4, 4, () => 1)).slice(0, 20), "fileDamaged"],
    ["a TIFF over 256 MiB", Object.assign(new Uint8Array(268_435_457), { 0: 0x49, 1: 0x49, 2: 0x2a }), "tiffTooLarge"],
    ["a TIFF of 40,000 × 10 pixels", new Uint8Array(tiffFile(40_000, 10, () => 1, { bits: 8 })), "dimensionsTooLarge"],
  ])("%s", async (_, bytes, expected) => {
    expect(await refusalOfBytes(bytes)).toBe(expected);
  });
});

const png = new Uint8Array(rgbPng(40, 30, (x, y) => [x * 6, y * 8, 128]));

/** A baseline JPEG's structure: SOI, an APP0 segment, a scan whose data holds a stuffed 0xFF and a restart marker, EOI. */
const jpeg = new Uint8Array([
  0xff, 0xd8,
  0xff, 0xe0, 0x00, 0x06, 0x4a, 0x46, 0x49, 0x46,
  0xff, 0xda, 0x00, 0x04, 0x01, 0x00,
  0x12, 0xff, 0x00, 0x34, 0xff, 0xd0, 0x56, 0x78,
  0xff, 0xd9,
]);

describe("truncated image files", () => {
  it.each([
    ["a whole PNG", png, false],
    ["a PNG with bytes after its end", new Uint8Array([...png, 0, 0, 0, 0]), false],
    ["a PNG cut inside its image data", png.subarray(0, png.length - 20), true],
    ["a PNG without its end chunk", png.subarray(0, png.length - 12), true],
    ["a PNG signature alone", png.subarray(0, 8), true],
    ["a whole JPEG", jpeg, false],
    ["a JPEG cut inside its scan data", jpeg.subarray(0, 20), true],
    ["a JPEG cut inside a segment", jpeg.subarray(0, 7), true],
    ["a JPEG without its end marker", jpeg.subarray(0, jpeg.length - 2), true],
    ["an empty file (left to the decoder)", new Uint8Array(0), false],
    ["a text file (left to the decoder)", new TextEncoder().encode("not an image"), false],
  ])("%s: %s", (_, bytes, truncated) => {
    expect(isTruncatedImage(bytes)).toBe(truncated);
  });
});
