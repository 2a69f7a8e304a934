// Auto-detection: the engine's grey raster of the working image (made with its pixels at the load,
// and kept in engine memory while it is used), the membrane's polarity verdict on it (unless the user
// has set the polarity) and the spots found on it; the workspace keeps the spots outside the margin
// band and gives every ROI the largest radius found.
import { keptInEngine, nextTask, type AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import type { EngineLoadFailureReason } from "../../engine-adapter/loadAnalysisEngine";
import type { Detection, Polarity, PolarityVerdict, ThresholdMethod } from "../../engine-adapter/types";
import type { Language } from "../../text/language";
import { detectionSourceOf, type WorkingPixels } from "../intake/imageServices";
import type { Roi } from "../../model/roi";
import type { EngineStatus, GlobalThresholdMethod } from "../workspaceState";
import { inMarginBand, type ImageSize } from "./marginBand";
import { ENGINE_ASSET_FAILURE, ENGINE_LOADING, ENGINE_NOT_READY } from "../../text/placeTexts";

export interface DetectionSettings {
  sensitivity: number;
  thresholdMethod: GlobalThresholdMethod;
  enhanceFaint: boolean;
  margin: number;
}

export interface DetectionOutcome {
  rois: Roi[];
  /** The common radius of the ROIs; null when nothing was kept. */
  radius: number | null;
  /** The polarity the spots were found with: the user's, or the membrane's verdict. */
  polarity: PolarityVerdict;
}

/** Faint-dot enhancement replaces the chosen global method by the local adaptive one. */
export function detectionMethod(enhanceFaint: boolean, thresholdMethod: GlobalThresholdMethod): ThresholdMethod {
  return enhanceFaint ? "adaptive" : thresholdMethod;
}

/** One sample ROI per detection outside the margin band, in the engine's order, all of the largest radius. */
export function roisFromDetections(
  detections: readonly Detection[],
  image: ImageSize,
  margin: number,
): Pick<DetectionOutcome, "rois" | "radius"> {
  const kept = detections.filter((spot) => !inMarginBand(spot.cx, spot.cy, image, margin));
  if (kept.length === 0) return { rois: [], radius: null };
  const radius = Math.max(...kept.map((spot) => spot.radius));
  return {
    rois: kept.map((spot, index) => ({ id: index + 1, cx: spot.cx, cy: spot.cy, radius, type: "sample" })),
    radius,
  };
}

/** The engine's own grey raster of an image and the membrane's polarity verdict on it. */
interface EngineRaster {
  gray: Uint8Array;
  verdict: PolarityVerdict;
}

// The engine's raster of an image depends on nothing else, and the pixels of a working image never
// change: it comes after the image from the image worker, or, when that made none, is made from the
// pixels on the first detection and kept as long as the pixels are.
const engineRasters = new WeakMap<WorkingPixels, { engine: AnalysisEngine; raster: EngineRaster }>();

function engineRaster(engine: AnalysisEngine, pixels: WorkingPixels): EngineRaster {
  const kept = engineRasters.get(pixels);
  if (kept?.engine === engine) return kept.raster;
  const { rgba, width, height, fullDepthView } = pixels;
  if (fullDepthView !== undefined) return keepRaster(engine, pixels, fullDepthView);
  if (rgba === undefined) throw new Error("The image's pixels are not on the page");
  return keepRaster(engine, pixels, engine.rgbaToGrayscale(rgba, width, height));
}

function keepRaster(engine: AnalysisEngine, pixels: WorkingPixels, gray: Uint8Array): EngineRaster {
  const raster = { gray, verdict: engine.membranePolarity(gray, pixels.width, pixels.height) };
  engineRasters.set(pixels, { engine, raster });
  return raster;
}

const arrivals = new WeakMap<WorkingPixels, { engine: AnalysisEngine; arrived: Promise<void> }>();

/**
 * Takes the engine's raster of a working image from the image worker, or, when that made none, makes
 * it ahead of its first detection. Resolves when it is there; a failure is left for the detection to
 * meet and report.
 */
export function detectionRasterArrived(engine: AnalysisEngine, pixels: WorkingPixels): Promise<void> {
  const started = arrivals.get(pixels);
  if (started?.engine === engine) return started.arrived;
  const arrived = detectionSourceOf(pixels).then((source) => {
    try {
      if (source !== null && "raster" in source) engineRasters.set(pixels, { engine, raster: source.raster });
      else if (source !== null) keepRaster(engine, pixels, engine.rgbaToGrayscale(source.rgba, pixels.width, pixels.height));
      engineRaster(engine, pixels);
    } catch {
      // Met again, and reported, when detection is asked for.
    }
  });
  arrivals.set(pixels, { engine, arrived });
  return arrived;
}

/** Working memory a detection takes per pixel: two rasters of a byte per pixel, and its records. */
export const DETECTION_WORKING_BYTES_PER_PIXEL = 3;

/**
 * The engine's raster of a working image copied into engine memory, a few milliseconds per task,
 * where every detection on the image finds it (a detection meanwhile copies the rest at once).
 */
export async function prepareDetection(engine: AnalysisEngine, pixels: WorkingPixels): Promise<void> {
  await detectionRasterArrived(engine, pixels);
  try {
    await engine.keepGradually(keptInEngine(engineRaster(engine, pixels).gray), nextTask);
  } catch {
    // Met again, and reported, when detection is asked for.
  }
}

/**
 * Converts the pixels to grey and judges the membrane's polarity through the engine (once per
 * image), then detects with `usersPolarity` when the user has set one, else with that verdict; any
 * failure of the engine propagates to the caller.
 */
export function detectRois(
  engine: AnalysisEngine,
  pixels: WorkingPixels,
  settings: DetectionSettings,
  usersPolarity: Polarity | null,
): DetectionOutcome {
  const { width, height } = pixels;
  const raster = engineRaster(engine, pixels);
  const polarity = usersPolarity === null ? raster.verdict : { polarity: usersPolarity, weak: false };
  const method = detectionMethod(settings.enhanceFaint, settings.thresholdMethod);
  const detections = engine.detect(keptInEngine(raster.gray), width, height, settings.sensitivity, polarity.polarity, method);
  return { ...roisFromDetections(detections, { width, height }, settings.margin), polarity };
}

/** The message shown when auto-detection is asked for without an engine. */
export function engineUnavailableMessage(
  status: EngineStatus,
  reason: EngineLoadFailureReason | null,
  lang: Language,
): string {
  if (status === "loading") return ENGINE_LOADING[lang];
  if (reason === "local_asset_error") return ENGINE_ASSET_FAILURE[lang];
  return ENGINE_NOT_READY[lang];
}
