// The assay members of an analysis file's image record: the assay settings and the standard curve
// as fitted when the file was saved. The amounts and groups travel as fields of the ROI records.
// JSON has no NaN: a value that does not apply is null.
import type { CurveFit } from "../../engine-adapter/types";
import { assaySettingsFrom, assaySettingsRecord, type AssaySettings } from "../../model/assay";
import type { StandardCurve } from "./standardCurve";

export interface CurveFileRecord {
  model: CurveFit["model"];
  /** "fitted", or why not ("too-few-standards", "not-converged", …); null when the engine refused. */
  status: CurveFit["status"] | null;
  /** slope and intercept for the lines; a, b, c, d of y = d + (a − d) / (1 + (x / c)^b) for the logistic. */
  parameters: Record<string, number | null>;
  rSquared: number | null;
  residualSumOfSquares: number | null;
  iterations: number;
  blanksLeftOut: number;
  standards: Array<{ id: number; concentration: number; signal: number; residual: number | null }>;
}

export interface AssayFileRecord {
  assay: AssaySettings;
  curve: CurveFileRecord;
}

const orNull = (value: number | undefined): number | null => (value === undefined || !Number.isFinite(value) ? null : value);

function parameterRecord(fit: CurveFit | null, model: CurveFit["model"]): Record<string, number | null> {
  const names = model === "four-parameter-logistic" ? ["a", "b", "c", "d"] : ["slope", "intercept"];
  return Object.fromEntries(names.map((name, p) => [name, orNull(fit?.parameters[p])]));
}

/** The record an analysis-file writer stores for the current settings and curve. */
export function assayFileRecord(settings: AssaySettings, curve: StandardCurve): AssayFileRecord {
  const { fit } = curve;
  return {
    assay: assaySettingsRecord(settings),
    curve: {
      model: curve.model,
      status: fit?.status ?? null,
      parameters: parameterRecord(fit, curve.model),
      rSquared: orNull(fit?.rSquared),
      residualSumOfSquares: orNull(fit?.residualSumOfSquares),
      iterations: fit?.iterations ?? 0,
      blanksLeftOut: curve.blanksLeftOut,
      standards: curve.points.map(({ id, concentration, signal, residual }) => ({ id, concentration, signal, residual: orNull(residual) })),
    },
  };
}

/**
 * The assay settings of a stored record: its `assay` member read leniently (the defaults for what is
 * missing); null when it has none. The curve is not read back: opening recomputes it.
 */
export function assaySettingsFromFile(record: unknown): AssaySettings | null {
  if (typeof record !== "object" || record === null) return null;
  return assaySettingsFrom((record as Record<string, unknown>)["assay"]);
}
