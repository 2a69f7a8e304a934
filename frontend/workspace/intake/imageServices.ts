// The page's image services: a file's bytes, or a rotation or crop of a working image, made into a
// working image by the image worker, off the interface thread. Every image comes with what the load
// operation needs of it (its size, grey raster, polarity verdict, thumbnail), kept with the image
// for as long as it lives, so a later load of the same image (a rotation back to 0, Reset Crop)
// redoes nothing; its detection raster and its bitmap follow. A full-depth image is transformed at
// full depth and shown anew.
import type { PolarityVerdict, GrayImage } from "../../engine-adapter/types";
import type { CropRect, DecodedImage } from "../workspaceState";
import { normaliseTo360 } from "./angles";
import { fullDepthOf, withFullDepth } from "./fullDepth";
import { cropRegion } from "./imageGeometry";
import type { DetectionRaster, SourcePicture, Transform } from "./imagePreparation";
import { ImageRefusal } from "./imageRefusal";
import type { ImageAnswer, ImageWork, PreparedImage, WorkingImageSize } from "./imageWorkerProtocol";
import { rememberSourceFile } from "./sourceFiles";
import { readAsDataUrlAside } from "./dataUrlReading";

export interface RgbaPixels {
  rgba: Uint8ClampedArray;
  width: number;
  height: number;
}

/**
 * A working image's pixels as detection takes them. The RGBA pixels are on the page only when given
 * with them; a working image made by the image worker has its detection raster made there instead.
 */
export interface WorkingPixels extends Omit<RgbaPixels, "rgba"> {
  rgba?: Uint8ClampedArray;
  /**
   * For a full-depth image, the 8-bit view of its grey raster (see `eightBitView`), which detection
   * uses in place of the engine's grey conversion of the pixels shown.
   */
  fullDepthView?: Uint8Array;
}

/** What the worker sends for detection: the raster it made, or the pixels to make it from. */
export type DetectionSource = { raster: DetectionRaster } | { rgba: Uint8ClampedArray } | null;

/** What the load operation takes from an image, made with it. */
export interface ImagePreparation {
  pixels: WorkingPixels;
  grayImage: GrayImage;
  /** The membrane's polarity verdict on the grey raster; null when the worker had no engine. */
  verdict: PolarityVerdict | null;
  /** The recent-image thumbnail, when it was asked for. */
  thumbUrl: string | null;
}

const preparations = new WeakMap<DecodedImage, ImagePreparation>();
/** The image worker's job that prepared each image: the worker keeps the last few for their display copies. */
const preparedBy = new WeakMap<DecodedImage, number>();
const detectionSources = new WeakMap<WorkingPixels, Promise<DetectionSource>>();

/**
 * What the image worker sends, after the image, for the engine's raster that detection works on: the
 * raster, or the pixels when it made none; null when it sent neither (then detection makes its own
 * from the pixels given with the image).
 */
export function detectionSourceOf(pixels: WorkingPixels): Promise<DetectionSource> {
  return detectionSources.get(pixels) ?? Promise.resolve(null);
}

/** What the load operation takes from `image`; every image these services make has it. */
export function preparationOf(image: DecodedImage): ImagePreparation {
  const preparation = preparations.get(image);
  if (preparation === undefined) throw new Error("The image was not made by the image services");
  return preparation;
}

function imageOfPrepared({ job, prepared, detection, bitmap }: WorkerImage, src: string): DecodedImage {
  const { width, height, gray, fullDepth, verdict, thumbUrl } = prepared;
  const image: DecodedImage = { bitmap, naturalWidth: width, naturalHeight: height, src };
  preparedBy.set(image, job);
  const pixels: WorkingPixels = { width, height };
  if (fullDepth !== null) {
    withFullDepth(image, { picture: fullDepth.picture });
    pixels.fullDepthView = fullDepth.view;
  }
  detectionSources.set(pixels, detection);
  preparations.set(image, { pixels, grayImage: { gray, width, height }, verdict, thumbUrl });
  return image;
}

/** A prepared image from the worker, the job that made it, and its detection source and bitmap to come. */
interface WorkerImage {
  job: number;
  prepared: PreparedImage;
  detection: Promise<DetectionSource>;
  bitmap: Promise<ImageBitmap>;
}

interface Waiting {
  prepared?(answer: Extract<ImageAnswer, { kind: "prepared" }>): void;
  detection?(answer: Extract<ImageAnswer, { kind: "detection" }>): void;
  bitmap?(bitmap: ImageBitmap): void;
  display?(copy: ImageBitmap | null): void;
  fail(error: Error): void;
}

const sizeListeners = new Set<(size: WorkingImageSize) => void>();

/**
 * Has `listener` hear the size of every working image the worker starts preparing, well before the
 * image is there; returns what stops it.
 */
export function onWorkingImageSize(listener: (size: WorkingImageSize) => void): () => void {
  sizeListeners.add(listener);
  return () => sizeListeners.delete(listener);
}

let worker: Worker | null = null;
let lastJob = 0;
const waiting = new Map<number, Waiting>();

/**
 * The image worker, started on first use. Starting it before the first image arrives lets its engine
 * load meanwhile, so that the first image is judged with the others.
 */
export function imageWorker(): Worker {
  if (worker !== null) return worker;
  const started = new Worker(new URL("./imageWorker.ts", import.meta.url), { type: "module" });
  started.onmessage = ({ data: answer }: MessageEvent<ImageAnswer>) => {
    if (answer.kind === "size") {
      for (const listener of sizeListeners) listener(answer);
      return;
    }
    const job = waiting.get(answer.job);
    if (answer.kind === "detection") job?.detection?.(answer);
    else if (answer.kind === "bitmap") job?.bitmap?.(answer.bitmap);
    else if (answer.kind === "display") job?.display?.(answer.copy);
    else job?.prepared?.(answer);
    // A prepared image's detection source and bitmap follow it, the bitmap last; nothing else does.
    const followed = answer.kind === "detection" || (answer.kind === "prepared" && answer.ok && answer.prepared !== null);
    if (!followed) waiting.delete(answer.job);
  };
  // A worker that cannot go on fails what it was given; the next job starts another.
  started.onerror = () => {
    for (const job of waiting.values()) job.fail(new Error("The image worker failed"));
    waiting.clear();
    started.terminate();
    worker = null;
  };
  worker = started;
  return started;
}

/**
 * The worker's working image of `work`, fitted so that neither side exceeds `maxSide`; null when a
 * fitted side rounds to 0 pixels. Rejects with an `ImageRefusal` for a file refused with its reason.
 */
function prepared(work: ImageWork, maxSide: number, thumbnail: boolean, transfer: Transferable[]): Promise<WorkerImage | null> {
  return new Promise((resolve, reject) => {
    let detected: (source: DetectionSource) => void = () => {};
    const detection = new Promise<DetectionSource>((settle) => (detected = settle));
    let arrived: (bitmap: ImageBitmap) => void = () => {};
    let lost: (error: Error) => void = () => {};
    const bitmap = new Promise<ImageBitmap>((settle, fail) => ((arrived = settle), (lost = fail)));
    // Nothing may be waiting for the bitmap when the worker fails.
    bitmap.catch(() => {});
    const job = ++lastJob;
    let fullDepthRaster: DetectionRaster | null = null;
    waiting.set(job, {
      prepared: (answer) => {
        if (!answer.ok) return reject(answer.refusal === null ? new Error(answer.message) : new ImageRefusal(answer.refusal));
        const { prepared } = answer;
        if (prepared === null) return resolve(null);
        // At full depth the detection raster is the 8-bit view, judged with the image.
        const { fullDepth, verdict } = prepared;
        if (fullDepth !== null && verdict !== null) fullDepthRaster = { gray: fullDepth.view, verdict };
        resolve({ job, prepared, detection, bitmap });
      },
      detection: ({ detection: raster, rgba }) => {
        const made = fullDepthRaster ?? raster;
        detected(made !== null ? { raster: made } : rgba !== null ? { rgba } : null);
      },
      bitmap: arrived,
      fail: (error) => {
        reject(error);
        detected(null);
        lost(error);
      },
    });
    imageWorker().postMessage({ ...work, job, maxSide, thumbnail }, transfer);
  });
}

/** Asks the worker for `image`'s display copy of `width` × `height`, handing it `bitmap` when it no longer keeps the image. */
function askForDisplayCopy(of: number, bitmap: ImageBitmap | null, width: number, height: number): Promise<ImageBitmap | null> {
  return new Promise((resolve) => {
    const job = ++lastJob;
    waiting.set(job, { display: resolve, fail: () => resolve(null) });
    imageWorker().postMessage({ job, kind: "display", of, bitmap, width, height }, bitmap === null ? [] : [bitmap]);
  });
}

/**
 * The image resampled by the image worker to `width` × `height`, the size the canvas shows it at;
 * null when no copy could be made.
 */
export async function displayCopyOf(image: DecodedImage, width: number, height: number): Promise<ImageBitmap | null> {
  let of = preparedBy.get(image);
  if (of === undefined) preparedBy.set(image, (of = ++lastJob));
  const copy = await askForDisplayCopy(of, null, width, height);
  return copy ?? askForDisplayCopy(of, await createImageBitmap(await image.bitmap), width, height);
}

/**
 * The working image of a file's bytes (see `decodeImageFile`), with the recent-image thumbnail when
 * `thumbnail`; null when a side of its fitted size rounds to 0 pixels. `src` is the file's content as
 * a data URL. Bytes that fill their buffer are handed over to the worker, not copied.
 */
export async function imageOfFile(bytes: Uint8Array, src: string, maxSide: number, thumbnail: boolean): Promise<DecodedImage | null> {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes : bytes.slice();
  const made = await prepared({ kind: "file", bytes: whole }, maxSide, thumbnail, [whole.buffer as ArrayBuffer]);
  return made === null ? null : imageOfPrepared(made, src);
}

/**
 * The working image of a file the user chose, read and decoded by the worker while another reads its
 * content as a data URL, the image's source; otherwise as `imageOfFile`.
 */
export async function imageOfChosenFile(file: Blob, maxSide: number, thumbnail: boolean): Promise<DecodedImage | null> {
  const reading = readAsDataUrlAside(file);
  // Awaited below once the picture is decoded; a picture that is refused leaves it unread.
  reading.catch(() => {});
  const made = await prepared({ kind: "chosen file", file }, maxSide, thumbnail, []);
  if (made === null) return null;
  const dataUrl = await reading;
  rememberSourceFile(dataUrl, file);
  return imageOfPrepared(made, dataUrl);
}

async function transformed(image: DecodedImage, transform: Transform, maxSide: number, failure: string): Promise<DecodedImage> {
  const full = fullDepthOf(image);
  const source: SourcePicture =
    full === null ? { kind: "bitmap", bitmap: await createImageBitmap(await image.bitmap) } : { kind: "full-depth", picture: full.picture };
  const made = await prepared({ kind: "transform", source, transform }, maxSide, false, source.kind === "bitmap" ? [source.bitmap] : []);
  if (made === null) throw new Error(failure);
  return imageOfPrepared(made, "");
}

/**
 * The image turned by `angle` degrees clockwise on a surface just large enough, filled with `fill`,
 * fitted so that neither side exceeds `maxSide`.
 */
export async function rotateImage(image: DecodedImage, angle: number, maxSide: number, fill = "#ffffff"): Promise<DecodedImage> {
  const turn = normaliseTo360(angle);
  if (turn === 0) return image;
  return transformed(image, { turn, fill }, maxSide, "rotateImage: failed to load rotated image");
}

/** The whole-pixel region of the crop rectangle, copied pixel for pixel. */
export async function cropImage(image: DecodedImage, rect: CropRect, maxSide: number): Promise<DecodedImage> {
  const region = cropRegion(rect, image.naturalWidth, image.naturalHeight);
  if (region.width <= 0 || region.height <= 0) throw new Error("cropImage: invalid crop region");
  return transformed(image, { region }, maxSide, "cropImage: failed to load cropped image");
}
