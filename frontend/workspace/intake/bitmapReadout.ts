// The pixels of a decoded bitmap copied straight from its memory, as RGBA or in the layout the bitmap
// holds them in, without drawing it on a surface
// and reading the surface back: that way costs several times more, most of it in touching fresh memory
// for the surface and for the pixels read out. The copy is taken only where it must equal the
// surface's read-out: an opaque picture in sRGB, which a surface stores unchanged (premultiplying by an
// alpha of 255 changes nothing). Anything else is left to the read-out. The pixels are always copied
// in the frame's own layout and put in RGBA here when RGBA is wanted: WebKitGTK ignores the format a
// copy asks for and hands over its blue-first pixels as they are.

/** Frame formats of 8 bits a channel that hold RGB(A), in either channel order. */
const RGB_FORMATS: ReadonlySet<VideoPixelFormat> = new Set(["RGBA", "RGBX", "BGRA", "BGRX"]);

function isSrgb({ primaries, transfer, matrix }: VideoColorSpace): boolean {
  return primaries === "bt709" && transfer === "iec61966-2-1" && matrix === "rgb";
}

export function isOpaque(rgba: Uint8ClampedArray): boolean {
  for (let alpha = 3; alpha < rgba.length; alpha += 4) if (rgba[alpha] !== 255) return false;
  return true;
}

/** A frame's turn and mirroring, which not every web view's frames have. */
type Oriented = { rotation?: number; flip?: boolean };

/**
 * Whether the frame holds the bitmap's pixels as the bitmap draws them: a photo's orientation may stay
 * aside as the frame's turn or mirroring (Chromium), its pixels as they were stored.
 */
function holdsAsDrawn(frame: VideoFrame & Oriented, bitmap: ImageBitmap): boolean {
  const { codedWidth, codedHeight, displayWidth, displayHeight } = frame;
  const sized = [codedWidth, displayWidth].every((side) => side === bitmap.width) && [codedHeight, displayHeight].every((side) => side === bitmap.height);
  return sized && (frame.rotation ?? 0) === 0 && !(frame.flip ?? false);
}

/**
 * A frame of the bitmap's memory, when it holds an sRGB picture of 8-bit channels as drawn and the
 * web view has video frames at all; closed after `use`.
 */
async function withSrgbFrame<T>(bitmap: ImageBitmap, use: (frame: VideoFrame) => Promise<T>): Promise<T | null> {
  if (typeof VideoFrame === "undefined") return null;
  const frame = new VideoFrame(bitmap, { timestamp: 0 });
  try {
    if (frame.format === null || !RGB_FORMATS.has(frame.format) || !isSrgb(frame.colorSpace)) return null;
    if (!holdsAsDrawn(frame, bitmap)) return null;
    return await use(frame);
  } finally {
    frame.close();
  }
}

/** Rows per strip: a strip of the widest working image is a few megabytes. */
const STRIP_ROWS = 64;

/**
 * How the pixels of a strip are laid out: four bytes each, red or blue first; the fourth byte is
 * alpha (255 throughout, as the strips are opaque), or means nothing in a picture without alpha.
 */
export interface StripLayout {
  blueFirst: boolean;
  fourthIsAlpha: boolean;
}

/** RGBA, as a surface reads out. */
export const RGBA_LAYOUT: StripLayout = { blueFirst: false, fourthIsAlpha: true };

/** Puts opaque pixels of `layout` in RGBA order in place: red and blue swapped when blue comes first, a fourth byte that is no alpha made 255. */
function putInRgba(pixels: Uint8ClampedArray, layout: StripLayout): void {
  if (!layout.blueFirst && layout.fourthIsAlpha) return;
  for (let at = 0; at < pixels.length; at += 4) {
    if (layout.blueFirst) {
      const blue = pixels[at] as number;
      pixels[at] = pixels[at + 2] as number;
      pixels[at + 2] = blue;
    }
    if (!layout.fourthIsAlpha) pixels[at + 3] = 255;
  }
}

/**
 * Hands the bitmap's pixels to `visit` a strip of whole rows at a time, top to bottom, in one buffer
 * used again for every strip: as RGBA, or `inOwnLayout` as the bitmap holds them, which copies several
 * times faster than converting them. Resolves with the strips' layout, or with null, the visit left
 * unfinished, when the bitmap is not an opaque sRGB picture held as drawn.
 */
export async function visitOpaqueStrips(
  bitmap: ImageBitmap,
  visit: (strip: Uint8ClampedArray, firstRow: number, rows: number, layout: StripLayout) => void,
  inOwnLayout = false,
): Promise<StripLayout | null> {
  const { width, height } = bitmap;
  return withSrgbFrame(bitmap, async (frame) => {
    const format = frame.format as VideoPixelFormat;
    const ownLayout = { blueFirst: format.startsWith("B"), fourthIsAlpha: format.endsWith("A") };
    const buffer = new Uint8ClampedArray(4 * width * Math.min(STRIP_ROWS, height));
    for (let firstRow = 0; firstRow < height; firstRow += STRIP_ROWS) {
      const rows = Math.min(STRIP_ROWS, height - firstRow);
      const strip = buffer.subarray(0, 4 * width * rows);
      await frame.copyTo(strip, { rect: { x: 0, y: firstRow, width, height: rows } });
      if (ownLayout.fourthIsAlpha && !isOpaque(strip)) return null;
      if (!inOwnLayout) putInRgba(strip, ownLayout);
      visit(strip, firstRow, rows, inOwnLayout ? ownLayout : RGBA_LAYOUT);
    }
    return inOwnLayout ? ownLayout : RGBA_LAYOUT;
  });
}
