// The messages between the page and its image worker: one job per message, answered with the same job
// number.
import type { LoadRefusal } from "./imageRefusal";
import type { DetectionRaster, PreparedPixels, SourcePicture, Transform } from "./imagePreparation";

/** What the worker is asked to prepare: a file's bytes, or a transform of a working image. */
export type ImageWork = { kind: "file"; bytes: Uint8Array } | { kind: "transform"; source: SourcePicture; transform: Transform };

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
 * The answers to a job: the prepared image (or why there is none), and after a prepared image, in a
 * message of its own, its detection raster; to a display job, the copy (null when the worker no
 * longer keeps the image and was not handed it).
 */
export type ImageAnswer =
  | { job: number; kind: "prepared"; ok: true; prepared: PreparedPixels | null }
  | { job: number; kind: "prepared"; ok: false; refusal: LoadRefusal | null; message: string }
  | { job: number; kind: "detection"; detection: DetectionRaster | null }
  | { job: number; kind: "display"; copy: ImageBitmap | null };

/** What a prepared image hands over rather than copies: the bitmap and the pixel buffers. */
export function transferablesOf(prepared: PreparedPixels | null): Transferable[] {
  if (prepared === null) return [];
  const buffers = [prepared.rgba.buffer, prepared.gray.buffer, prepared.fullDepth?.picture.data.buffer, prepared.fullDepth?.view.buffer];
  return [prepared.bitmap, ...new Set(buffers.filter((buffer): buffer is ArrayBuffer => buffer instanceof ArrayBuffer))];
}
