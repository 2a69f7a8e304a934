// The RGBA pixels of a decoded bitmap copied straight from its memory into a buffer the worker keeps,
// without drawing it on a surface and reading the surface back: that way costs several times more, most
// of it in touching fresh memory for the surface and for the pixels read out. The copy is taken only
// where it must equal the surface's read-out: an opaque picture in sRGB, which a surface stores
// unchanged (premultiplying by an alpha of 255 changes nothing). Anything else is left to the read-out.
import { isOpaque } from "../workspace/intake/imagePreparation";

/** Frame formats of 8 bits a channel that hold RGB(A), in either channel order. */
const RGB_FORMATS: ReadonlySet<VideoPixelFormat> = new Set(["RGBA", "RGBX", "BGRA", "BGRX"]);

function isSrgb({ primaries, transfer, matrix }: VideoColorSpace): boolean {
  return primaries === "bt709" && transfer === "iec61966-2-1" && matrix === "rgb";
}

export class BitmapReadout {
  private buffer = new Uint8ClampedArray(0);

  /**
   * The bitmap's RGBA pixels, row after row, as a surface would read them out; null when it is not an
   * opaque sRGB picture. The pixels stay valid until the next call.
   */
  async opaquePixels(bitmap: ImageBitmap): Promise<Uint8ClampedArray<ArrayBuffer> | null> {
    const frame = new VideoFrame(bitmap, { timestamp: 0 });
    try {
      if (frame.format === null || !RGB_FORMATS.has(frame.format) || !isSrgb(frame.colorSpace)) return null;
      const length = 4 * bitmap.width * bitmap.height;
      if (frame.allocationSize({ format: "RGBA" }) !== length) return null;
      if (this.buffer.length !== length) this.buffer = new Uint8ClampedArray(length);
      await frame.copyTo(this.buffer, { format: "RGBA" });
      return isOpaque(this.buffer) ? this.buffer : null;
    } finally {
      frame.close();
    }
  }
}
