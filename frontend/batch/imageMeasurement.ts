// One batch image measured in the batch worker: its working image, grey raster and polarity as the
// single-image load makes them, and the engine's quantification of the placed layout. Grey rasters of
// the latest images are kept, so that moving the layout on one of them measures again without
// decoding again.
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import { thumbnailSize, type Size } from "../workspace/intake/imageGeometry";
import { batchCsvRows } from "./batchCsv";
import { BitmapReadout } from "../workspace/intake/bitmapReadout";
import type { BatchJob, BatchMeasurement, PreviewJob } from "./batchProtocol";
import { discPixelCount } from "./discPixels";
import { thumbnailJpeg, thumbnailPixels } from "../workspace/intake/thumbnailPixels";
import { workingImage, type WorkingImage } from "./workingImage";

/** What is kept of a working image for measuring it again: all but its RGBA pixels. */
type PreparedImage = Omit<WorkingImage, "rgba">;

/** How many grey rasters are kept: enough for stepping back and forth between neighbours. */
const KEPT_IMAGES = 4;

/** The working image scaled to `size`. */
function scaledBitmap({ grayImage: { width, height }, rgba }: WorkingImage, size: Size): Promise<ImageBitmap> {
  return createImageBitmap(new ImageData(rgba, width, height), {
    resizeWidth: size.width,
    resizeHeight: size.height,
    resizeQuality: "medium",
  });
}

/** The strip's thumbnail of the working image: a small JPEG, sampled from its pixels in this worker. */
function thumbnailOf(image: WorkingImage): Promise<Blob> {
  const { width, height } = image.grayImage;
  const size = thumbnailSize(width, height);
  return thumbnailJpeg(thumbnailPixels(image.rgba, width, height, size), size);
}

export class ImageMeasurement {
  private readonly kept = new Map<number, PreparedImage>();
  private readonly readout = new BitmapReadout();

  constructor(private readonly engine: AnalysisEngine) {}

  /** Measures the job's image; rejects when the image cannot be decoded or the engine fails. */
  async measure(job: BatchJob): Promise<BatchMeasurement> {
    let prepared = this.kept.get(job.image);
    let thumbnail: Blob | null = null;
    if (prepared === undefined || job.thumbnail) {
      const image = await workingImage(job.file, job.maxSide, this.engine, this.readout);
      if (job.thumbnail) thumbnail = await thumbnailOf(image);
      prepared = { grayImage: image.grayImage, membranePolarity: image.membranePolarity };
    }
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
    return { width, height, polarity, results, pixelCounts, csvRows, thumbnail };
  }

  /** The job's file as its working image scaled for the viewer. */
  async preview(job: PreviewJob): Promise<ImageBitmap> {
    return scaledBitmap(await workingImage(job.file, job.maxSide, this.engine, this.readout), job);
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
