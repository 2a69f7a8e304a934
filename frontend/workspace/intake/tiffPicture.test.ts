import { describe, expect, it } from "vitest";
import { tiffFile, type TiffLayout } from "../../e2e/support/images.js";
import { ImageRefusal } from "./imageRefusal";
import { decodeTiff, tiffHeader, unpackBits } from "./tiffPicture";

const WIDTH = 13;
const HEIGHT = 9;

/** Distinct levels everywhere, spread over the whole range of the depth. */
const sample = (bits: number) => (x: number, y: number, c: number) =>
  bits === 16 ? (x * 4099 + y * 7001 + c * 1234) % 65536 : (x * 17 + y * 29 + c * 71) % 256;

function expectedData(bits: number, channels: number): number[] {
  const data: number[] = [];
  for (let y = 0; y < HEIGHT; y++) for (let x = 0; x < WIDTH; x++) for (let c = 0; c < channels; c++) data.push(sample(bits)(x, y, c));
  return data;
}

function decoded(layout: TiffLayout) {
  const bytes = new Uint8Array(tiffFile(WIDTH, HEIGHT, sample(layout.bits ?? 16), layout));
  return decodeTiff(bytes, tiffHeader(bytes));
}

describe("the first image of a TIFF", () => {
  const layouts: [string, TiffLayout][] = [];
  for (const bits of [8, 16] as const) {
    for (const channels of [1, 2, 3, 4]) {
      for (const compression of ["none", "packbits", "deflate"] as const) {
        for (const [pieces, name] of [
          [{ rowsPerStrip: 4 }, "strips of 4 rows"],
          [{ tileWidth: 16, tileHeight: 16 }, "16 × 16 tiles"],
        ] as const) {
          layouts.push([`${bits}-bit, ${channels} channels, ${compression}, ${name}`, { bits, channels, compression, pieces }]);
        }
      }
    }
  }
  layouts.push(["16-bit big-endian RGB in PackBits tiles", { channels: 3, compression: "packbits", bigEndian: true, pieces: { tileWidth: 16, tileHeight: 16 } }]);
  layouts.push(["16-bit big-endian grey in one strip", { bigEndian: true }]);

  it.each(layouts)("%s: every sample at its place and depth", (_, layout) => {
    const picture = decoded(layout);
    const bits = layout.bits ?? 16;
    const channels = layout.channels ?? 1;
    expect(picture.data).toBeInstanceOf(bits === 16 ? Uint16Array : Uint8Array);
    expect([picture.width, picture.height, picture.channels]).toEqual([WIDTH, HEIGHT, channels]);
    expect(Array.from(picture.data)).toEqual(expectedData(bits, channels));
  });

  it("refuses a damaged file as damaged and an unsupported kind as unsupported", () => {
    const whole = new Uint8Array(tiffFile(WIDTH, HEIGHT, sample(16), { compression: "deflate" }));
    const refusal = (bytes: Uint8Array) => {
      try {
        decodeTiff(bytes, tiffHeader(bytes));
      } catch (error) {
        return (error as ImageRefusal).reason;
      }
      return null;
    };
    expect(refusal(whole.slice(0, whole.length - 30))).toBe("fileDamaged");
    expect(refusal(whole.slice(0, 12))).toBe("fileDamaged");
    const float = new Uint8Array(tiffFile(WIDTH, HEIGHT, sample(16)));
    // BitsPerSample 16 → 32: a depth the workspace does not measure.
    const view = new DataView(float.buffer);
    for (let entry = 0; entry < view.getUint16(8, true); entry++) {
      if (view.getUint16(10 + 12 * entry, true) === 258) view.setUint16(10 + 12 * entry + 8, 32, true);
    }
    expect(refusal(float)).toBe("unsupportedImage");
  });
});

describe("PackBits", () => {
  it.each([
    ["a literal run", [2, 10, 20, 30], 3, [10, 20, 30]],
    ["a repeat run", [0xfd, 7], 4, [7, 7, 7, 7]],
    ["a no-op header between runs", [0, 5, 0x80, 0xff, 6], 3, [5, 6, 6]],
  ])("%s", (_, packed, length, expected) => {
    expect(Array.from(unpackBits(new Uint8Array(packed), length))).toEqual(expected);
  });

  it.each([
    ["data that end early", [0xfd, 7], 5],
    ["a literal run past the data", [4, 1, 2], 5],
    ["a run past the expected length", [0xfd, 7], 3],
  ])("throws on %s", (_, packed, length) => {
    expect(() => unpackBits(new Uint8Array(packed), length)).toThrow();
  });
});
