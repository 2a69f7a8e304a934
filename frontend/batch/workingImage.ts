// A batch image made into its working image in the batch worker, exactly as the single-image load
// makes it: the file decoded through the intake's one entry (its content judged by the intake's rules, a
// PNG or JPEG decoded by the browser from the file itself) and prepared by the image worker's own
// preparation (fitting to the largest side, RGBA read-out, the grey raster at the image's depth and the
// membrane's verdict on it, or on its 8-bit view at full depth). An opaque 8-bit picture that needs no
// fitting takes a shorter way to the same pixels: they are copied out of the decoded bitmap into the
// worker's readout.
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import type { GrayImage, Polarity } from "../engine-adapter/types";
import { decodeImageFile } from "../workspace/intake/imageFile";
import { preparePicture } from "../workspace/intake/imagePreparation";
import { ImageRefusal } from "../workspace/intake/imageRefusal";
import type { BitmapReadout } from "../workspace/intake/bitmapReadout";

export interface WorkingImage {
  /** The raster quantified: 8-bit, or 16-bit for a picture kept at full depth. */
  grayImage: GrayImage;
  /** The membrane rule's verdict on the image. */
  membranePolarity: Polarity;
  /** The RGBA pixels that show the working image (a 16-bit one stretched as the workspace shows it). */
  rgba: Uint8ClampedArray<ArrayBuffer>;
}

/**
 * The working image of a file; rejects with an `ImageRefusal` saying why when it has none. Its RGBA
 * pixels may live in `readout`'s buffer, valid until the next image is made with it.
 */
export async function workingImage(file: Blob, maxSide: number, engine: AnalysisEngine, readout: BitmapReadout): Promise<WorkingImage> {
  const decoded = await decodeImageFile(new Uint8Array(await file.arrayBuffer()), file);
  const bitmaps = decoded.kind === "bitmap" ? [decoded.bitmap] : [];
  try {
    const access = { now: () => engine, needed: () => Promise.resolve(engine) };
    const prepared = await preparePicture(decoded, maxSide, access, { readout, thumbnail: false });
    if (prepared === null) throw new ImageRefusal("dimensionsTooLarge");
    if (prepared.verdict === null) throw new Error("The membrane rule needs the analysis engine");
    if (prepared.rgba === null) throw new Error("The preparation was asked for the RGBA pixels");
    bitmaps.push(prepared.bitmap);
    const { gray, width, height, rgba, verdict } = prepared;
    return { grayImage: { gray, width, height }, membranePolarity: verdict.polarity, rgba };
  } finally {
    for (const bitmap of bitmaps) bitmap.close();
  }
}
