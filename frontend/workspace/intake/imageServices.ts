// The page's image services: a file's bytes, or a rotation or crop of a working image, made into a
// working image by the image worker, off the interface thread. Every image comes with what the load
// operation needs of it (its pixels, grey raster, polarity verdict, detection raster, thumbnail),
// kept with the image for as long as it lives, so a later load of the same image (a rotation back to
// 0, Reset Crop) redoes nothing. A full-depth image is transformed at full depth and shown anew.
import type { PolarityVerdict, GrayImage } from "../../engine-adapter/types";
import type { CropRect, DecodedImage } from "../workspaceState";
import { normaliseTo360 } from "./angles";
import { fullDepthOf, withFullDepth } from "./fullDepth";
import { cropRegion } from "./imageGeometry";
import type { PreparedPixels, SourcePicture, Transform } from "./imagePreparation";
import { ImageRefusal } from "./imageRefusal";
import type { ImageAnswer, ImageWork } from "./imageWorkerProtocol";

export interface RgbaPixels {
  rgba: Uint8ClampedArray;
  width: number;
  height: number;
  /**
   * For a full-depth image, the 8-bit view of its grey raster (see `eightBitView`), which detection
   * uses in place of the engine's grey conversion of these shown pixels.
   */
  fullDepthView?: Uint8Array;
  /** The engine's raster that detection works on, with the membrane's verdict on it, when made with the pixels. */
  detection?: { gray: Uint8Array; verdict: PolarityVerdict };
}

/** What the load operation takes from an image, made with it. */
export interface ImagePreparation {
  pixels: RgbaPixels;
  grayImage: GrayImage;
  /** The membrane's polarity verdict on the grey raster; null when the worker had no engine. */
  verdict: PolarityVerdict | null;
  /** The recent-image thumbnail, when it was asked for. */
  thumbUrl: string | null;
}

const preparations = new WeakMap<DecodedImage, ImagePreparation>();

/** What the load operation takes from `image`; every image these services make has it. */
export function preparationOf(image: DecodedImage): ImagePreparation {
  const preparation = preparations.get(image);
  if (preparation === undefined) throw new Error("The image was not made by the image services");
  return preparation;
}

function imageOfPrepared(prepared: PreparedPixels, src: string): DecodedImage {
  const { bitmap, width, height, rgba, gray, fullDepth, verdict, detection, thumbUrl } = prepared;
  const image: DecodedImage = { bitmap, naturalWidth: width, naturalHeight: height, src };
  if (fullDepth !== null) withFullDepth(image, { picture: fullDepth.picture, shown: rgba });
  const pixels: RgbaPixels = { rgba, width, height };
  if (fullDepth !== null) pixels.fullDepthView = fullDepth.view;
  if (detection !== null) pixels.detection = detection;
  preparations.set(image, { pixels, grayImage: { gray, width, height }, verdict, thumbUrl });
  return image;
}

let worker: Worker | null = null;
let lastJob = 0;
const waiting = new Map<number, { resolve(answer: ImageAnswer): void; reject(error: Error): void }>();

function imageWorker(): Worker {
  if (worker !== null) return worker;
  const started = new Worker(new URL("./imageWorker.ts", import.meta.url), { type: "module" });
  started.onmessage = (event: MessageEvent<ImageAnswer>) => {
    waiting.get(event.data.job)?.resolve(event.data);
    waiting.delete(event.data.job);
  };
  // A worker that cannot start fails what it was given; the next job starts another.
  started.onerror = () => {
    for (const job of waiting.values()) job.reject(new Error("The image worker failed"));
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
async function prepared(work: ImageWork, maxSide: number, thumbnail: boolean, transfer: Transferable[]): Promise<PreparedPixels | null> {
  const answer = await new Promise<ImageAnswer>((resolve, reject) => {
    const job = ++lastJob;
    waiting.set(job, { resolve, reject });
    imageWorker().postMessage({ ...work, job, maxSide, thumbnail }, transfer);
  });
  if (answer.ok) return answer.prepared;
  throw answer.refusal === null ? new Error(answer.message) : new ImageRefusal(answer.refusal);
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

async function transformed(image: DecodedImage, transform: Transform, maxSide: number, failure: string): Promise<DecodedImage> {
  const full = fullDepthOf(image);
  const source: SourcePicture =
    full === null ? { kind: "bitmap", bitmap: await createImageBitmap(image.bitmap) } : { kind: "full-depth", picture: full.picture };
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
