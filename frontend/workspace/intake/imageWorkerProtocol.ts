// The messages between the page and its image worker: one job per message, answered with the same job
// number.
import { readAsDataUrl } from "./dataUrls";
import type { LoadRefusal } from "./imageRefusal";
import type { DetectionRaster, PreparedPixels, SourcePicture, Transform } from "./imagePreparation";

/** What the worker is asked to prepare: a file's bytes, a file the user chose (read there), or a transform of a working image. */
export type ImageWork =
  | { kind: "file"; bytes: Uint8Array }
  | { kind: "chosen file"; file: Blob }
  | { kind: "transform"; source: SourcePicture; transform: Transform };

export type ImageJob =
  | (ImageWork & {
      job: number;
      /** Neither side of the working image may exceed this. */
      maxSide: number;
      /** Whether to make the recent-image thumbnail. */
      thumbnail: boolean;
    })
  | DisplayJob;

/**
 * A display copy: the working image prepared by job `of` resampled to `width` × `height`. The worker
 * keeps the last few images it prepared; for an older one the page hands the image over as `bitmap`.
 */
export interface DisplayJob {
  job: number;
  kind: "display";
  of: number;
  bitmap: ImageBitmap | null;
  width: number;
  height: number;
}

/**
 * A prepared image as the page first receives it: what the load operation puts in place, with the
 * recent-image thumbnail as a data URL. Its bitmap follows once the image is shown (handing a bitmap
 * over copies its pixels), and its RGBA pixels stay in the worker.
 */
export type PreparedImage = Omit<PreparedPixels, "bitmap" | "rgba" | "thumbnail" | "detection"> & { thumbUrl: string | null };

/** The size of a working image being prepared and the bytes of its measured levels (2 at full depth). */
export interface WorkingImageSize {
  width: number;
  height: number;
  bytesPerLevel: 1 | 2;
}

/**
 * The answers to a job: as soon as it is known, the working image's size; the prepared image (or why
 * there is none), then, in messages of their own, its detection raster (or, when the worker could make
 * none, the RGBA pixels to make it from) and its bitmap; to a display job, the copy (null when the
 * worker no longer keeps the image and was not handed it).
 */
export type ImageAnswer =
  | ({ job: number; kind: "size" } & WorkingImageSize)
  | { job: number; kind: "prepared"; ok: true; prepared: PreparedImage | null }
  | { job: number; kind: "prepared"; ok: false; refusal: LoadRefusal | null; message: string }
  | { job: number; kind: "detection"; detection: DetectionRaster | null; rgba: Uint8ClampedArray<ArrayBuffer> | null }
  | { job: number; kind: "bitmap"; bitmap: ImageBitmap }
  | { job: number; kind: "display"; copy: ImageBitmap | null };

/** What of a prepared image the page receives first. */
export async function preparedImageOf({ width, height, gray, fullDepth, verdict, thumbnail }: PreparedPixels): Promise<PreparedImage> {
  return { width, height, gray, fullDepth, verdict, thumbUrl: thumbnail === null ? null : await readAsDataUrl(thumbnail) };
}

/** What a prepared image hands over rather than copies: its pixel buffers. */
export function transferablesOf(prepared: PreparedImage): Transferable[] {
  const buffers = [prepared.gray.buffer, prepared.fullDepth?.picture.data.buffer, prepared.fullDepth?.view.buffer];
  return [...new Set(buffers.filter((buffer): buffer is ArrayBuffer => buffer instanceof ArrayBuffer))];
}
