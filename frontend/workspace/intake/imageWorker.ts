// The image worker: its own instance of the engine module, preparing one working image per message
// off the interface thread, one after another. The detection raster and the bitmap follow the
// prepared image in messages of their own, so that the image is shown without waiting for them. The
// last few images it prepared stay here, so that their display copies are made without handing them
// back.
import { nextTask, type AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import { loadAnalysisEngine } from "../../engine-adapter/loadAnalysisEngine";
import { BUILT_IN_ANALYSIS_CONFIG } from "../analysisConfig";
import { warmUpLoad } from "../../engine-adapter/engineWarmUp";
import { decodeImageFile, type DecodedPicture } from "./imageFile";
import type { Size } from "./imageGeometry";
import {
  detectionRaster,
  displayCopy,
  preparePicture,
  readRgba,
  transformedPicture,
  type EngineAccess,
  type PreparedPixels,
} from "./imagePreparation";
import { ImageRefusal } from "./imageRefusal";
import { KeptImages } from "./keptImages";
import { prepareSpareRasters } from "./spareRaster";
import { preparedImageOf, transferablesOf, type DisplayJob, type ImageAnswer, type ImageJob } from "./imageWorkerProtocol";

interface WorkerScope {
  onmessage: ((event: MessageEvent<ImageJob>) => void) | null;
  postMessage(message: ImageAnswer, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

/** The largest side of a working image, and so the size the first image is made ready for. */
const LARGEST_SIDE = BUILT_IN_ANALYSIS_CONFIG.roi.maxImageDimensionPx;

/**
 * Engine memory a load of the largest working image works in: its grey raster staged for the
 * membrane's verdict, and as much again for the verdict's own work and the strips of the detection
 * raster. Touched once the engine is there, before any image comes, since memory the engine touches
 * for the first time costs far more than the work done in it.
 */
const LOAD_WORKING_BYTES = 2 * LARGEST_SIDE * LARGEST_SIDE;

let loadedEngine: AnalysisEngine | null = null;
const loading = loadAnalysisEngine().then((loaded) => (loadedEngine = loaded.ok ? loaded.engine : null));
void loading
  .then(async (ready) => {
    if (ready === null) return;
    await warmUpLoad(ready, nextTask);
    await ready.prepareWorkingMemory(LOAD_WORKING_BYTES, nextTask);
  })
  .then(() => prepareSpareRasters(LARGEST_SIDE * LARGEST_SIDE, nextTask))
  .catch(() => {
    // A load that finds no memory reports it.
  });

const engine: EngineAccess = {
  now: () => loadedEngine,
  needed: async () => {
    const ready = await loading;
    if (ready === null) throw new Error("The analysis engine is not available");
    return ready;
  },
};

/** How many prepared images stay here for their display copies: the working image and a few before it. */
const KEPT_IMAGES = 3;
const kept = new KeptImages<ImageBitmap>(KEPT_IMAGES);

/** The picture of a file the user chose, read here: reading a large file where the interface runs holds it up. */
async function chosenFile(file: Blob): Promise<DecodedPicture> {
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    throw new ImageRefusal("fileDamaged");
  }
  return decodeImageFile(bytes, file);
}

async function prepared(job: Exclude<ImageJob, DisplayJob>): Promise<PreparedPixels | null> {
  const decoded: DecodedPicture =
    job.kind === "chosen file"
      ? await chosenFile(job.file)
      : job.kind === "file"
        ? await decodeImageFile(job.bytes)
        : await transformedPicture(job.source, job.transform);
  const sized = ({ width, height }: Size, bytesPerLevel: 1 | 2) =>
    scope.postMessage({ job: job.job, kind: "size", width, height, bytesPerLevel }, []);
  return preparePicture(decoded, job.maxSide, engine, job.thumbnail, sized);
}

/** The RGBA pixels of a prepared image for the page to make its detection raster from; null when they cannot be read out. */
function pixelsForPage(made: PreparedPixels): Uint8ClampedArray<ArrayBuffer> | null {
  try {
    return made.rgba ?? readRgba(made.bitmap);
  } catch {
    return null;
  }
}

/**
 * Posts the detection raster of a prepared 8-bit image (made with it, or now), or, when none can be
 * made here, its RGBA pixels for the page to make it from (with neither, detection reports the
 * failure when asked for). At full depth there is none: it is the image's 8-bit view.
 */
async function postDetection(job: number, made: PreparedPixels, ready: AnalysisEngine | null): Promise<void> {
  if (made.fullDepth !== null) return scope.postMessage({ job, kind: "detection", detection: null, rgba: null }, []);
  let detection = made.detection;
  try {
    if (detection === null && ready !== null) detection = await detectionRaster(made, ready);
  } catch {
    // The page makes it from the pixels.
  }
  if (detection !== null) return scope.postMessage({ job, kind: "detection", detection, rgba: null }, [detection.gray.buffer]);
  const rgba = pixelsForPage(made);
  scope.postMessage({ job, kind: "detection", detection: null, rgba }, rgba === null ? [] : [rgba.buffer]);
}

/**
 * Answers one job: the prepared image; then, once it is shown, its detection raster and a copy of
 * its bitmap, so that neither holds up the showing (copying a large bitmap takes a third of a second
 * in WebKitGTK). The bitmap itself stays here for the display copies.
 */
async function answer(job: Exclude<ImageJob, DisplayJob>): Promise<void> {
  let made: PreparedPixels | null;
  try {
    made = await prepared(job);
  } catch (error) {
    const refusal = error instanceof ImageRefusal ? error.reason : null;
    const message = error instanceof Error ? error.message : String(error);
    scope.postMessage({ job: job.job, kind: "prepared", ok: false, refusal, message }, []);
    return;
  }
  if (made === null) {
    scope.postMessage({ job: job.job, kind: "prepared", ok: true, prepared: null }, []);
    return;
  }
  const image = await preparedImageOf(made);
  kept.keep(job.job, made.bitmap, true);
  scope.postMessage({ job: job.job, kind: "prepared", ok: true, prepared: image }, transferablesOf(image));
  void Promise.all([loading, shown(job.job)])
    .then(async ([ready]) => {
      await postDetection(job.job, made, ready);
      const forPage = await bitmapForPage(job.job, made.bitmap);
      scope.postMessage({ job: job.job, kind: "bitmap", bitmap: forPage }, [forPage]);
    })
    .finally(() => kept.followedUp(job.job))
    .then(() => prepareSpareRasters(made.width * made.height, nextTask));
}

/**
 * A copy of a kept image for the page; the image itself when no copy can be made, which is then no
 * longer kept here (the page hands it back for a display copy).
 */
async function bitmapForPage(job: number, bitmap: ImageBitmap): Promise<ImageBitmap> {
  try {
    return await createImageBitmap(bitmap);
  } catch {
    kept.release(job);
    return bitmap;
  }
}

/** How long the detection raster of an image waits at most for its first display copy. */
const SHOWING_GRACE_MS = 1000;
/** The images whose detection raster waits for their first display copy, by the job that prepared them. */
const showing = new Map<number, () => void>();

/**
 * Resolves once the image of `job` has its first display copy, or after the grace: the page asks for
 * that copy as soon as it can show the image, which must not wait behind the detection raster.
 */
function shown(job: number): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      showing.delete(job);
      resolve();
    };
    showing.set(job, done);
    setTimeout(done, SHOWING_GRACE_MS);
  });
}

/** Answers a display job; an image handed over is kept in place of the one no longer here. */
function answerDisplay({ job, of, bitmap, width, height }: DisplayJob): void {
  if (bitmap !== null) kept.keep(of, bitmap);
  const source = kept.get(of);
  let copy: ImageBitmap | null = null;
  try {
    if (source !== undefined) copy = displayCopy(source, width, height);
  } catch {
    // The page asks again with the image.
  }
  scope.postMessage({ job, kind: "display", copy }, copy === null ? [] : [copy]);
  showing.get(of)?.();
}

// Jobs run one at a time, in the order they came.
let queue: Promise<void> = Promise.resolve();

scope.onmessage = ({ data: job }) => {
  queue = queue.then(() => (job.kind === "display" ? answerDisplay(job) : answer(job)));
};
