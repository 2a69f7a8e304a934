// A batch image made into its working image in the batch worker, exactly as the single-image load
// makes it: the file decoded through the intake's one entry (its content judged by the intake's rules, a
// PNG or JPEG decoded by the browser from the file itself) and prepared by the image worker's own
// preparation (fitting to the largest side, the grey raster at the image's depth and the membrane's
// verdict on it, or on its 8-bit view at full depth, and the thumbnail).
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import type { GrayImage, Polarity } from "../engine-adapter/types";
import { decodeImageFile, type DecodedPicture } from "../workspace/intake/imageFile";
import { preparePicture } from "../workspace/intake/imagePreparation";
import { ImageRefusal } from "../workspace/intake/imageRefusal";

export interface WorkingImage {
  /** The raster quantified: 8-bit, or 16-bit for a picture kept at full depth. */
  grayImage: GrayImage;
  /** The membrane rule's verdict on the image. */
  membranePolarity: Polarity;
  /** The strip's thumbnail, a small JPEG, when asked for. */
  thumbnail: Blob | null;
  /** What shows the working image (a 16-bit one stretched as the workspace shows it); the caller closes it. */
  bitmap: ImageBitmap;
}

/** The decoded picture of a file; rejects with an `ImageRefusal` saying why when it has none. */
export async function decodedFile(file: Blob): Promise<DecodedPicture> {
  return decodeImageFile(new Uint8Array(await file.arrayBuffer()), file);
}

/** Releases a decoded picture that will not be used. */
export function releaseDecoded(decoded: DecodedPicture): void {
  if (decoded.kind === "bitmap") decoded.bitmap.close();
}

/** The working image of a decoded file; rejects with an `ImageRefusal` saying why when it has none. */
export async function workingImage(decoding: Promise<DecodedPicture>, maxSide: number, engine: AnalysisEngine, thumbnail: boolean): Promise<WorkingImage> {
  const decoded = await decoding;
  const access = { now: () => engine, needed: () => Promise.resolve(engine) };
  let prepared;
  try {
    prepared = await preparePicture(decoded, maxSide, access, thumbnail);
  } finally {
    if (decoded.kind === "bitmap" && decoded.bitmap !== prepared?.bitmap) decoded.bitmap.close();
  }
  if (prepared === null) throw new ImageRefusal("dimensionsTooLarge");
  if (prepared.verdict === null) {
    prepared.bitmap.close();
    throw new Error("The membrane rule needs the analysis engine");
  }
  const { gray, width, height, verdict, bitmap } = prepared;
  return { grayImage: { gray, width, height }, membranePolarity: verdict.polarity, thumbnail: prepared.thumbnail, bitmap };
}
