// Everything the workspace holds besides the ROI list (which lives in its edit history), with the
// initial values and the rules that derive values from it.
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import type { EngineLoadFailureReason } from "../engine-adapter/loadAnalysisEngine";
import type { BackgroundMethod, GrayImage, Polarity, QuantMode, ThresholdMethod } from "../engine-adapter/types";
import { BUILT_IN_ANALYSIS_CONFIG, type AnalysisConfig } from "./analysisConfig";
import type { ImageOrigin } from "./intake/imageOrigin";
import type { WorkingPixels } from "./intake/imageServices";
import type { PolarityDecider } from "./polarityDecision";
import type { GridSkips } from "./placement/gridGeneration";
import type { RecentImage } from "./intake/recentImages";
import type { Roi } from "../model/roi";
import type { RoiTemplate } from "../model/roi";
import type { TemplateNotice } from "./templates";
import { DEFAULT_ASSAY_SETTINGS, type AssaySettings } from "../model/assay";

/** A decoded image as the workspace holds it: its size, and its bitmap once it has come to the page. */
export interface DecodedImage {
  readonly bitmap: Promise<ImageBitmap>;
  readonly naturalWidth: number;
  readonly naturalHeight: number;
  /** The file's content as a data URL for an image read from a file; empty for one made by a rotation or crop. */
  readonly src: string;
}

export type WorkspaceMode = "select" | "add" | "delete" | "crop" | "grid-origin" | "grid-end";

export type GlobalThresholdMethod = Exclude<ThresholdMethod, "adaptive">;

export type EngineStatus = "idle" | "loading" | "ready" | "error";

export interface GridConfig {
  rows: number;
  cols: number;
  originX: number | null;
  originY: number | null;
  endX: number | null;
  endY: number | null;
}

export interface GuideLines {
  h1: number;
  h2: number;
  v1: number;
  v2: number;
}

export interface CropRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface WorkspaceState {
  imageData: DecodedImage | null;
  /** The working image's pixels at full size as detection takes them. */
  pixels: WorkingPixels | null;
  grayImage: GrayImage | null;
  selectedRoiId: number | null;
  mode: WorkspaceMode;
  polarity: Polarity;
  /** Who set `polarity` for the working image. */
  polarityDecidedBy: PolarityDecider;
  /** Whether the membrane's evidence for `polarity` is weak, so the user should check it. */
  polarityWeak: boolean;
  sensitivity: number;
  thresholdMethod: GlobalThresholdMethod;
  enhanceFaint: boolean;
  detecting: boolean;
  defaultRadius: number;
  margin: number;
  templates: RoiTemplate[];
  /** What the template row says about the stored templates or the last save; none once a save succeeds. */
  templateNotice: TemplateNotice | null;
  gridConfig: GridConfig;
  /** What the last Generate Grid left out, until the grid or the image changes. */
  gridSkipped: GridSkips | null;
  guideLines: GuideLines | null;
  cropRect: CropRect | null;
  preCropImage: DecodedImage | null;
  backgroundMethod: BackgroundMethod;
  /** The typed rolling-ball radius; while the automatic flag is on, the automatic value applies instead. */
  rollingBallRadius: number;
  rollingBallRadiusAuto: boolean;
  quantMode: QuantMode;
  /** How the standards' amounts and the replicate groups are read. */
  assay: AssaySettings;
  advancedOpen: boolean;
  config: AnalysisConfig;
  engine: AnalysisEngine | null;
  engineStatus: EngineStatus;
  engineFailureReason: EngineLoadFailureReason | null;
  recentImages: RecentImage[];
  activeRecentImageId: string | null;
  rotationBaseImage: DecodedImage | null;
  /** The file and actions the rotation base comes from. */
  rotationBaseOrigin: ImageOrigin | null;
  /** The file and actions the pre-crop image comes from. */
  preCropOrigin: ImageOrigin | null;
  appliedRotation: number;
  previewRotation: number;
  rotating: boolean;
  viewZoom: number;
  viewContrast: number;
  viewBrightness: number;
}

export const MIN_ROLLING_BALL_RADIUS = 5;
export const MAX_ROLLING_BALL_RADIUS = 200;

/** `value` rounded half up and limited to the rolling-ball radii offered. */
function limitedRollingBallRadius(value: number): number {
  return Math.min(MAX_ROLLING_BALL_RADIUS, Math.max(MIN_ROLLING_BALL_RADIUS, Math.round(value)));
}

/**
 * Three times the largest ROI radius (the default radius while there are no ROIs), rounded half
 * up and limited to 5 … 200 pixels.
 */
export function automaticRollingBallRadius(rois: readonly Roi[], defaultRadius: number): number {
  const largest = rois.length === 0 ? defaultRadius : Math.max(...rois.map((roi) => roi.radius));
  return limitedRollingBallRadius(3 * largest);
}

/**
 * A typed rolling-ball radius rounded half up and limited to 5 … 200 pixels (an emptied field gives
 * 5); null for text that is not a finite number.
 */
export function typedRollingBallRadius(typed: string): number | null {
  const value = Number(typed);
  return Number.isFinite(value) ? limitedRollingBallRadius(value) : null;
}

/** The rolling-ball radius in effect: the automatic value while the flag is on, else the typed one. */
export function effectiveRollingBallRadius(state: WorkspaceState, rois: readonly Roi[]): number {
  return state.rollingBallRadiusAuto ? automaticRollingBallRadius(rois, state.defaultRadius) : state.rollingBallRadius;
}

/** The selected ROI's radius rounded half up, or null when no ROI has the selected id. */
export function selectedRoiRadius(rois: readonly Roi[], selectedRoiId: number | null): number | null {
  const selected = rois.find((roi) => roi.id === selectedRoiId);
  return selected ? Math.round(selected.radius) : null;
}

export function createInitialWorkspaceState(templates: RoiTemplate[], templateNotice: TemplateNotice | null = null): WorkspaceState {
  const config = BUILT_IN_ANALYSIS_CONFIG;
  return {
    imageData: null,
    pixels: null,
    grayImage: null,
    selectedRoiId: null,
    mode: "select",
    polarity: "dark-on-light",
    polarityDecidedBy: "nobody",
    polarityWeak: false,
    sensitivity: config.detection.defaultSensitivity,
    thresholdMethod: config.detection.defaultThresholdMethod,
    enhanceFaint: true,
    detecting: false,
    defaultRadius: config.roi.defaultRadiusPx,
    margin: config.roi.defaultMarginFraction,
    templates,
    templateNotice,
    gridConfig: { rows: 8, cols: 12, originX: null, originY: null, endX: null, endY: null },
    gridSkipped: null,
    guideLines: null,
    cropRect: null,
    preCropImage: null,
    backgroundMethod: "annular",
    // The automatic flag starts on, so the automatic value stands in for qc.defaultRollingBallRadiusPx from the start.
    rollingBallRadius: automaticRollingBallRadius([], config.roi.defaultRadiusPx),
    rollingBallRadiusAuto: true,
    quantMode: "grayscale",
    assay: DEFAULT_ASSAY_SETTINGS,
    advancedOpen: false,
    config,
    engine: null,
    engineStatus: "idle",
    engineFailureReason: null,
    recentImages: [],
    activeRecentImageId: null,
    rotationBaseImage: null,
    rotationBaseOrigin: null,
    preCropOrigin: null,
    appliedRotation: 0,
    previewRotation: 0,
    rotating: false,
    viewZoom: 1,
    viewContrast: 1,
    viewBrightness: 1,
  };
}

/**
 * Adopts a loaded configuration. Each setting with a default takes the loaded default only while it
 * still holds the built-in one; a value the user has changed stays.
 */
export function withLoadedConfig(state: WorkspaceState, loaded: AnalysisConfig): WorkspaceState {
  const builtIn = BUILT_IN_ANALYSIS_CONFIG;
  const keepChanged = <V>(current: V, builtInDefault: V, loadedDefault: V): V =>
    current === builtInDefault ? loadedDefault : current;
  return {
    ...state,
    config: loaded,
    sensitivity: keepChanged(state.sensitivity, builtIn.detection.defaultSensitivity, loaded.detection.defaultSensitivity),
    thresholdMethod: keepChanged(
      state.thresholdMethod,
      builtIn.detection.defaultThresholdMethod,
      loaded.detection.defaultThresholdMethod,
    ),
    defaultRadius: keepChanged(state.defaultRadius, builtIn.roi.defaultRadiusPx, loaded.roi.defaultRadiusPx),
    margin: keepChanged(state.margin, builtIn.roi.defaultMarginFraction, loaded.roi.defaultMarginFraction),
    rollingBallRadius: keepChanged(
      state.rollingBallRadius,
      builtIn.qc.defaultRollingBallRadiusPx,
      loaded.qc.defaultRollingBallRadiusPx,
    ),
  };
}
