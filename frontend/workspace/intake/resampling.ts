// The resampling of a picture to its fitted size, shared by intake and the batch worker so that both
// make the same pixels.
import { resamplingBands, type Size } from "./imageGeometry";

type DrawingContext = Pick<CanvasRenderingContext2D, "drawImage">;

/**
 * Draws `source` resampled to `size` at the context's top-left corner, band by band, each band a
 * task of its own: one pass over a huge picture would hold its thread for seconds.
 */
export async function drawResampled(context: DrawingContext, source: ImageBitmap, size: Size): Promise<void> {
  for (const band of resamplingBands({ width: source.width, height: source.height }, size)) {
    const part = await createImageBitmap(source, 0, band.sourceY, source.width, band.sourceHeight, {
      resizeWidth: size.width,
      resizeHeight: band.height,
      resizeQuality: "high",
    });
    context.drawImage(part, 0, band.y);
    part.close();
  }
}
