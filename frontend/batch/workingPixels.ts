// The decoding step of a batch image, run in the batch worker: a file becomes the working image's
// RGBA pixels as the single-image load makes them (refused when its data stops early, fitted so that
// neither side exceeds the largest dimension, resampled band by band in the same way), with
// createImageBitmap and an offscreen surface instead of the page's image elements.
import { fittedSize } from "../workspace/intake/imageGeometry";
import type { RgbaPixels } from "../workspace/intake/imageServices";
import { drawResampled } from "../workspace/intake/resampling";
import { isTruncatedImage } from "../workspace/intake/truncation";

/** Why a file yields no working image. */
export class UndecodableImage extends Error {
  constructor(message: string) {
    super(message);
    this.name = "UndecodableImage";
  }
}

function surfaceContext(width: number, height: number): OffscreenCanvasRenderingContext2D {
  const context = new OffscreenCanvas(width, height).getContext("2d", { willReadFrequently: true });
  if (context === null) throw new UndecodableImage("no 2D context for an offscreen surface");
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  return context;
}

async function decoded(file: Blob): Promise<ImageBitmap> {
  if (isTruncatedImage(new Uint8Array(await file.arrayBuffer()))) throw new UndecodableImage("the image data stops early");
  try {
    return await createImageBitmap(file);
  } catch {
    throw new UndecodableImage("the file cannot be decoded as an image");
  }
}

/** The working image's RGBA pixels of `file`; rejects with `UndecodableImage` when there are none. */
export async function workingPixels(file: Blob, maxSide: number): Promise<RgbaPixels> {
  const source = await decoded(file);
  try {
    const size = fittedSize(source.width, source.height, maxSide);
    if (size === null) throw new UndecodableImage("the fitted image has no pixels");
    const context = surfaceContext(size.width, size.height);
    if (size.width === source.width && size.height === source.height) {
      context.drawImage(source, 0, 0);
    } else {
      await drawResampled(context, source, size);
    }
    return { rgba: context.getImageData(0, 0, size.width, size.height).data, width: size.width, height: size.height };
  } finally {
    source.close();
  }
}
