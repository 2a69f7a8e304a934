import { afterEach, describe, expect, it, vi } from "vitest";
import { RGBA_LAYOUT, visitOpaqueStrips, type StripLayout } from "./bitmapReadout";
import { frameClass, SRGB, type Orientation } from "./videoFrame.fixture";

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
