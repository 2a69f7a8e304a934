// One batch image measured in the batch worker: its working image, grey raster and polarity as the
// single-image load makes them, and the engine's quantification of the placed layout. Grey rasters of
// the latest images are kept, so that moving the layout on one of them measures again without
// decoding again. A job's file may be decoded ahead, while the jobs before it are measured.
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import { batchCsvRows } from "./batchCsv";
import type { BatchJob, BatchMeasurement, PreviewJob } from "./batchProtocol";
import { discPixelCount } from "./discPixels";
import { readAsDataUrl } from "../workspace/intake/dataUrls";
import type { DecodedPicture } from "../workspace/intake/imageFile";
import { decodedFile, releaseDecoded, workingImage, type WorkingImage } from "./workingImage";

/** What is kept of a working image for measuring it again. */
type PreparedImage = Pick<WorkingImage, "grayImage" | "membranePolarity">;

/** How many grey rasters are kept: enough for stepping back and forth between neighbours. */
const KEPT_IMAGES = 4;

export class ImageMeasurement {
  private readonly kept = new Map<number, PreparedImage>();
  /** Files decoding ahead of their jobs, by job. */
  private readonly decodings = new Map<number, Promise<DecodedPicture>>();

  constructor(private readonly engine: AnalysisEngine) {}

  /**
   * Starts decoding the job's file, when measuring will need its picture, as the job comes: the
   * browser decodes a PNG or JPEG on threads of its own while this worker measures the jobs before it.
   */
  decodeAhead(job: BatchJob): void {
    if (this.keptFor(job) !== undefined) return;
    const decoding = decodedFile(job.file);
    // A failure is reported when the job is measured.
    decoding.catch(() => undefined);
    this.decodings.set(job.job, decoding);
  }

  /** Measures the job's image; rejects when the image cannot be decoded or the engine fails. */
  async measure(job: BatchJob): Promise<BatchMeasurement> {
    const decoding = this.decodings.get(job.job);
    this.decodings.delete(job.job);
    const { prepared, thumbnail } = await this.prepared(job, decoding);
    this.keep(job.image, prepared);
    const { grayImage, membranePolarity } = prepared;
    const { gray, width, height } = grayImage;
    const polarity = job.polarity ?? membranePolarity;
    const results = this.engine.quantify(gray, width, height, job.rois, polarity, job.settings);
    const placed = new Map(job.rois.map((roi) => [roi.id, roi]));
    const pixelCounts = results.map((result) => {
      const roi = placed.get(result.id);
      return roi === undefined ? 0 : discPixelCount(roi, width, height);
    });
    const csvRows = batchCsvRows({ rois: job.rois, results, pixelCounts }, job.settings.quantMode);
    return { width, height, polarity, results, pixelCounts, csvRows, thumbnail: thumbnail === null ? null : await readAsDataUrl(thumbnail) };
  }

  /** The kept grey raster of the job's image, or one made from its picture with the thumbnail when asked for. */
  private async prepared(job: BatchJob, decoding: Promise<DecodedPicture> | undefined) {
    const kept = this.keptFor(job);
    if (kept !== undefined) {
      void decoding?.then(releaseDecoded, () => undefined);
      return { prepared: kept, thumbnail: null };
    }
    const image = await workingImage(decoding ?? decodedFile(job.file), job.maxSide, this.engine, job.thumbnail);
    image.bitmap.close();
    return { prepared: { grayImage: image.grayImage, membranePolarity: image.membranePolarity }, thumbnail: image.thumbnail };
  }

  /** The kept grey raster the job can be measured on: none when it asks for a thumbnail. */
  private keptFor(job: BatchJob): PreparedImage | undefined {
    return job.thumbnail ? undefined : this.kept.get(job.image);
  }

  /** The job's file as its working image scaled for the viewer. */
  async preview(job: PreviewJob): Promise<ImageBitmap> {
    const { bitmap } = await workingImage(decodedFile(job.file), job.maxSide, this.engine, false);
    try {
      return await createImageBitmap(bitmap, { resizeWidth: job.width, resizeHeight: job.height, resizeQuality: "medium" });
    } finally {
      bitmap.close();
    }
  }

  private keep(image: number, prepared: PreparedImage): void {
    this.kept.delete(image);
    this.kept.set(image, prepared);
    for (const oldest of this.kept.keys()) {
      if (this.kept.size <= KEPT_IMAGES) break;
      this.kept.delete(oldest);
    }
  }
}
