// Auto-detection: the engine turns the working image's pixels into grey, decides the polarity and
// finds the spots; the workspace keeps the spots outside the margin band and gives every ROI the
// largest radius found.
import type { AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import type { EngineLoadFailureReason } from "../../engine-adapter/loadAnalysisEngine";
import type { Detection, Polarity, ThresholdMethod } from "../../engine-adapter/types";
import type { Language } from "../../text/language";
import type { RgbaPixels } from "../intake/imageServices";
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
  polarity: Polarity;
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

/** Runs the three engine calls; any failure of the engine propagates to the caller. */
export function detectRois(engine: AnalysisEngine, pixels: RgbaPixels, settings: DetectionSettings): DetectionOutcome {
  const { rgba, width, height } = pixels;
  const gray = engine.rgbaToGrayscale(rgba, width, height);
  const polarity = engine.detectPolarity(gray, width, height);
  const method = detectionMethod(settings.enhanceFaint, settings.thresholdMethod);
  const detections = engine.detect(gray, width, height, settings.sensitivity, polarity, method);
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
