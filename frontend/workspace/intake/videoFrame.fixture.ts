// A stand-in for the video frames the strips of a bitmap are read out of.

export const SRGB = { primaries: "bt709", transfer: "iec61966-2-1", matrix: "rgb" };

/** How a frame holds a photo's orientation: turned and mirrored, and its stored size with the sides swapped. */
export interface Orientation {
  rotation?: number;
  flip?: boolean;
  sidesSwapped?: boolean;
}

/**
 * A video frame as WebKitGTK makes one of a bitmap: its pixels in the frame's own format whatever
 * format a copy asks for; with an orientation, as Chromium makes one of a photo's.
 */
export function frameClass(format: VideoPixelFormat, pixels: Uint8Array, colorSpace = SRGB, { rotation = 0, flip = false, sidesSwapped = false }: Orientation = {}) {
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
