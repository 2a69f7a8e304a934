// The decoding step of a batch image, run in the batch worker: a file becomes the working image's
// RGBA pixels as the single-image load makes them (refused when its data stops early, fitted so that
// neither side exceeds the largest dimension by the engine's resampling), with createImageBitmap and
// an offscreen surface instead of the page's image elements.
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import { fittedSize } from "../workspace/intake/imageGeometry";
import type { RgbaPixels } from "../workspace/intake/imageServices";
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
export async function workingPixels(file: Blob, maxSide: number, engine: AnalysisEngine): Promise<RgbaPixels> {
  const source = await decoded(file);
  let rgba: Uint8ClampedArray;
  try {
    const size = fittedSize(source.width, source.height, maxSide);
    if (size === null) throw new UndecodableImage("the fitted image has no pixels");
    const context = surfaceContext(source.width, source.height);
    context.drawImage(source, 0, 0);
    rgba = context.getImageData(0, 0, source.width, source.height).data;
    if (size.width === source.width && size.height === source.height) return { rgba, width: size.width, height: size.height };
    const data = new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.length);
    const fitted = engine.resample({ data, width: source.width, height: source.height, channels: 4 }, size.width, size.height);
    rgba = new Uint8ClampedArray(fitted.data.buffer, fitted.data.byteOffset, fitted.data.length);
    return { rgba, width: size.width, height: size.height };
  } finally {
    source.close();
  }
}
