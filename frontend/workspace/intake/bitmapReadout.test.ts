import { afterEach, describe, expect, it, vi } from "vitest";
import { RGBA_LAYOUT, visitOpaqueStrips, type StripLayout } from "./bitmapReadout";

const SRGB = { primaries: "bt709", transfer: "iec61966-2-1", matrix: "rgb" };

/** How a frame holds a photo's orientation: turned and mirrored, and its stored size with the sides swapped. */
interface Orientation {
  rotation?: number;
  flip?: boolean;
  sidesSwapped?: boolean;
}

/**
 * A video frame as WebKitGTK makes one of a bitmap: its pixels in the frame's own format whatever
 * format a copy asks for; with an orientation, as Chromium makes one of a photo's.
 */
function frameClass(format: VideoPixelFormat, pixels: Uint8Array, colorSpace = SRGB, { rotation = 0, flip = false, sidesSwapped = false }: Orientation = {}) {
  return class {
    readonly format = format;
    readonly colorSpace = colorSpace;
    readonly rotation = rotation;
    readonly flip = flip;
    readonly displayWidth: number;
    readonly displayHeight: number;
    readonly codedWidth: number;
    readonly codedHeight: number;
    constructor(readonly bitmap: ImageBitmap) {
      this.displayWidth = bitmap.width;
      this.displayHeight = bitmap.height;
      this.codedWidth = sidesSwapped ? bitmap.height : bitmap.width;
      this.codedHeight = sidesSwapped ? bitmap.width : bitmap.height;
    }
    copyTo(destination: Uint8ClampedArray, { rect }: { rect: { y: number; height: number } }) {
      const rowBytes = 4 * this.bitmap.width;
      destination.set(pixels.subarray(rect.y * rowBytes, (rect.y + rect.height) * rowBytes));
      return Promise.resolve([]);
    }
    close() {}
  };
}

/** Every strip `visitOpaqueStrips` hands over, joined, with the layout it resolved with. */
async function visited(format: VideoPixelFormat, pixels: number[][], width: number, inOwnLayout: boolean, colorSpace = SRGB, orientation: Orientation = {}) {
  vi.stubGlobal("VideoFrame", frameClass(format, new Uint8Array(pixels.flat()), colorSpace, orientation));
  const bitmap = { width, height: pixels.length / width } as ImageBitmap;
  const seen: number[][] = [];
  const layouts = new Set<StripLayout>();
  const layout = await visitOpaqueStrips(
    bitmap,
    (strip, _firstRow, rows, stripLayout) => {
      for (let at = 0; at < 4 * width * rows; at += 4) seen.push([...strip.subarray(at, at + 4)]);
      layouts.add(stripLayout);
    },
    inOwnLayout,
  );
  return { layout, seen, layouts: [...layouts] };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("strips of a bitmap's pixels", () => {
  // 2 × 70 pixels: more than one strip, the last one short.
  const bgra = Array.from({ length: 140 }, (_, at) => [at % 250, 7, 200 - (at % 100), 255]);
  const rgba = bgra.map(([blue, green, red, alpha]) => [red, green, blue, alpha]);

  it.each([
    { case: "blue-first pixels come as RGBA", format: "BGRA" as const, pixels: bgra, expected: rgba },
    { case: "a fourth byte that is no alpha comes as 255", format: "BGRX" as const, pixels: bgra.map(([b, g, r]) => [b, g, r, 9]), expected: rgba },
    { case: "RGBA pixels come unchanged", format: "RGBA" as const, pixels: rgba, expected: rgba },
  ])("$case when RGBA is asked for, whatever the frame's copy does", async ({ format, pixels, expected }) => {
    const { layout, seen, layouts } = await visited(format, pixels, 2, false);
    expect(layout).toEqual(RGBA_LAYOUT);
    expect(layouts).toEqual([RGBA_LAYOUT]);
    expect(seen).toEqual(expected);
  });

  it("come in the frame's own layout when asked, with that layout", async () => {
    const { layout, seen } = await visited("BGRX", bgra, 2, true);
    expect(layout).toEqual({ blueFirst: true, fourthIsAlpha: false });
    expect(seen).toEqual(bgra);
  });

  it.each([
    { case: "a pixel with any transparency", pixels: bgra.map((pixel, at) => (at === 139 ? [1, 2, 3, 254] : pixel)), colorSpace: SRGB, orientation: {} },
    { case: "a picture outside sRGB", pixels: bgra, colorSpace: { ...SRGB, primaries: "bt2020" }, orientation: {} },
    { case: "a photo turned upside down", pixels: bgra, colorSpace: SRGB, orientation: { rotation: 180 } },
    { case: "a photo turned a quarter", pixels: bgra, colorSpace: SRGB, orientation: { rotation: 90, sidesSwapped: true } },
    { case: "a mirrored photo", pixels: bgra, colorSpace: SRGB, orientation: { flip: true } },
  ])("are not handed over for $case", async ({ pixels, colorSpace, orientation }) => {
    const { layout, seen } = await visited("BGRA", pixels, 2, false, colorSpace, orientation);
    expect(layout).toBeNull();
    expect(seen.length).toBeLessThan(pixels.length);
  });
});
