// The standard curve of an analysis: the standards with a known amount fitted by the engine, and
// every sample's concentration read off the fitted curve.
import type { AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import type { CurveFit, CurveModel, CurveReading, RoiResult } from "../../engine-adapter/types";
import type { Roi } from "../../model/roi";
import type { RowType } from "../resultRows";

/** What the curve needs of the engine. */
export type CurveEngine = Pick<AnalysisEngine, "fitCurve" | "readConcentrations">;

/** A standard in the fit: its ROI, known amount, signal and, once fitted, observed − fitted signal. */
export interface StandardPoint {
  id: number;
  concentration: number;
  signal: number;
  residual: number;
}

/** A sample row's concentration read off the curve. */
export interface SampleReading extends CurveReading {
  id: number;
  signal: number;
}

export interface StandardCurve {
  model: CurveModel;
  /** The standards fitted, in results order. */
  points: StandardPoint[];
  /** Standards at 0 left out of a four-parameter logistic fit, whose concentration axis is logarithmic. */
  blanksLeftOut: number;
  /** Standard rows without a known amount, left out of the fit. */
  withoutAmount: number;
  /** The engine's fit; null when it refused the arguments. Not fitted: a status and no numbers. */
  fit: CurveFit | null;
  /** One reading per sample row, in results order; empty unless the curve is fitted. */
  samples: SampleReading[];
}

/** The standards that enter a fit of `model`, with how many standard rows were left out and why. */
export function curveStandards(
  results: readonly RoiResult[],
  types: readonly RowType[],
  rois: readonly Roi[],
  model: CurveModel,
): Pick<StandardCurve, "points" | "blanksLeftOut" | "withoutAmount"> {
  const amountById = new Map(rois.flatMap((roi) => (roi.concentration === undefined ? [] : [[roi.id, roi.concentration] as const])));
  const standards = results.filter((_, index) => types[index] === "standard");
  const known = standards.flatMap((result) => {
    const concentration = amountById.get(result.id);
    return concentration === undefined ? [] : [{ id: result.id, concentration, signal: result.corrected, residual: NaN }];
  });
  const points = model === "four-parameter-logistic" ? known.filter((point) => point.concentration > 0) : known;
  return { points, blanksLeftOut: known.length - points.length, withoutAmount: standards.length - known.length };
}

/** Fits the standards of the results and reads every sample row off the curve. */
export function standardCurve(
  engine: CurveEngine,
  results: readonly RoiResult[],
  types: readonly RowType[],
  rois: readonly Roi[],
  model: CurveModel,
): StandardCurve {
  const standards = curveStandards(results, types, rois, model);
  const fit = engine.fitCurve(standards.points, model);
  const points = standards.points.map((point, k) => ({ ...point, residual: fit?.residuals[k] ?? NaN }));
  const sampleRows = results.filter((_, index) => types[index] === "sample");
  const readings = fit === null ? [] : engine.readConcentrations(fit, sampleRows.map((result) => result.corrected));
  const samples = readings.map((reading, k) => ({ ...reading, id: sampleRows[k]!.id, signal: sampleRows[k]!.corrected }));
  return { model, ...standards, points, fit, samples };
}

/** Whether the curve has numbers to show: fitted by the engine. */
export function isFitted(curve: StandardCurve): curve is StandardCurve & { fit: CurveFit } {
  return curve.fit?.status === "fitted";
}

/**
 * The fitted signal at concentration x, for drawing the curve only (every number shown comes from
 * the engine), by the model equations of the engine.
 */
export function curveSignalAt(fit: CurveFit, x: number): number {
  const [first, second, third, fourth] = fit.parameters as [number, number, number, number];
  if (fit.model !== "four-parameter-logistic") return first * x + second;
  if (x <= 0) return first;
  return fourth + (first - fourth) / (1 + (x / third) ** second);
}
