import { describe, expect, it } from "vitest";
import { rgbPng } from "../../e2e/support/images.js";
import { checkDroppedFile } from "./fileCheck";
import { isTruncatedImage } from "./truncation";

describe("the drop zone's check", () => {
  it.each([
    ["a PNG of exactly 10,485,760 bytes", 10_485_760, "image/png", null],
    ["one byte more", 10_485_761, "image/png", "fileTooLarge"],
    ["a JPEG", 1, "image/jpeg", null],
    ["the type image/jpg", 1, "image/jpg", null],
    ["a WebP", 1, "image/webp", "invalidFormat"],
    ["an upper-case type", 1, "image/PNG", "invalidFormat"],
    ["a type with parameters", 1, "image/png; charset=x", "invalidFormat"],
    ["no type at all", 1, "", "invalidFormat"],
    ["a large file of another type: the size is checked first", 20_000_000, "text/plain", "fileTooLarge"],
  ])("%s", (_, size, type, expected) => {
    expect(checkDroppedFile({ size, type })).toBe(expected);
  });

  it("takes its limit as a parameter", () => {
    expect(checkDroppedFile({ size: 101, type: "image/png" }, 100)).toBe("fileTooLarge");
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
