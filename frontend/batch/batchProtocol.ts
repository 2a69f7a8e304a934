// The messages between the page and a batch worker. The page sends one job at a time per worker.
import type { Polarity, QuantSettings, RoiResult } from "../engine-adapter/types";
import type { Roi } from "../model/roi";
import type { LoadRefusal } from "../workspace/intake/imageRefusal";

/** Why an image of the batch has no results: the intake's refusal of its file, or the engine's failure. */
export type BatchFailure = LoadRefusal | "engine";

export interface BatchJob {
  /** Names the job in its answer. */
  job: number;
  /** The batch image the job is about; the worker keeps the grey rasters of recent images by it. */
  image: number;
  file: Blob;
  /** The layout as placed on this image. */
  rois: Roi[];
  /** The polarity to measure with, or null to let the membrane rule decide it for the image. */
  polarity: Polarity | null;
  settings: QuantSettings;
  maxSide: number;
  /** Whether the answer should bring a thumbnail. */
  thumbnail: boolean;
}

export interface BatchMeasurement {
  width: number;
  height: number;
  polarity: Polarity;
  results: RoiResult[];
  /** The pixels each result row measured, in results order. */
  pixelCounts: number[];
  /** The image's lines of the combined CSV but the image name, formatted here off the interface thread. */
  csvRows: string[];
  /**
   * A small JPEG of the working image as a data URL, when one was asked for: the strip shows it
   * without a blob URL to make and release on the interface thread.
   */
  thumbnail: string | null;
}

export type BatchAnswer =
  | ({ job: number; ok: true } & BatchMeasurement)
  | { job: number; ok: false; failure: BatchFailure; detail: string };

/** A request for the working image of a file scaled to `width` × `height`, for the viewer. */
export interface PreviewJob {
  job: number;
  file: Blob;
  maxSide: number;
  width: number;
  height: number;
}

export type PreviewAnswer = { job: number; preview: ImageBitmap | null };

export type WorkerJob = ({ kind: "measure" } & BatchJob) | ({ kind: "preview" } & PreviewJob);
