// Page-side records exchanged with the analysis engine.

/** Whether the spots are darker ("dark-on-light") or lighter ("light-on-dark") than the membrane. */
export type Polarity = "dark-on-light" | "light-on-dark";

/** A polarity decided from a membrane, and whether the evidence for it is weak. */
export interface PolarityVerdict {
  polarity: Polarity;
  weak: boolean;
}

export type ThresholdMethod = "otsu" | "triangle" | "isodata" | "li" | "adaptive";

export type BackgroundMethod = "annular" | "rolling-ball";

export type QuantMode = "grayscale" | "od";

/** An 8-bit grey raster, width × height bytes, row-major from the top row, 0 black to 255 white. */
export interface GrayImage {
  gray: Uint8Array;
  width: number;
  height: number;
}

/** One spot found by detection, in image pixels. */
export interface Detection {
  id: number;
  cx: number;
  cy: number;
  radius: number;
}

/** The part of an ROI that quantification measures: its id and circle. */
export interface RoiCircle {
  id: number;
  cx: number;
  cy: number;
  radius: number;
}

export interface QuantSettings {
  quantMode: QuantMode;
  backgroundMethod: BackgroundMethod;
  rollingBallRadius: number;
  saturationWarnPercent: number;
}

/** The measurement record of one ROI. */
export interface RoiResult {
  id: number;
  type: "sample" | "standard";
  mean: number;
  integratedDensity: number;
  background: number;
  corrected: number;
  relativePercent: number;
  saturated: boolean;
  saturatedPercent: number;
  rawIntDen: number;
  ctcf: number;
  /** Optical density; absent when the engine did not compute it. */
  od: number | null;
}

/** A standard-curve model: a straight line, one through the origin, or the four-parameter logistic. */
export type CurveModel = "linear" | "linear-through-origin" | "four-parameter-logistic";

/** Why a curve was not fitted, or "fitted". */
export type FitStatus =
  | "fitted"
  | "too-few-standards"
  | "not-finite"
  | "concentration-out-of-domain"
  | "flat-signals"
  | "not-monotone"
  | "not-converged";

/** One standard: its known concentration and its background-corrected signal. */
export interface CurveStandard {
  concentration: number;
  signal: number;
}

/** A fitted standard curve; unless `status` is "fitted" every real is NaN. */
export interface CurveFit {
  status: FitStatus;
  model: CurveModel;
  /** Accepted Levenberg–Marquardt steps of a four-parameter logistic fit. */
  iterations: number;
  /** Slope, intercept, NaN, NaN for the lines; a, b, c, d for y = d + (a − d) / (1 + (x / c)^b). */
  parameters: number[];
  rSquared: number;
  lowestSignal: number;
  highestSignal: number;
  residualSumOfSquares: number;
  /** Per standard, in the order given: observed − fitted signal. */
  residuals: number[];
}

/** A concentration read off a curve; NaN where the curve cannot be inverted. */
export interface CurveReading {
  concentration: number;
  /** The signal lies below the lowest standard's (the concentration is extrapolated). */
  belowStandards: boolean;
  aboveStandards: boolean;
  /** The curve never takes this signal at a finite concentration, or the signal is not a number. */
  notInvertible: boolean;
}
