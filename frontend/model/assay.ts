// How an analysis reads its standards and replicate groups: the one unit of the standards' known
// amounts, the standard-curve model, the %CV limit of a replicate group and the control group.
// The amounts and the groups themselves are fields of the ROIs (`concentration`, `group`).
import type { CurveModel } from "../engine-adapter/types";

export interface AssaySettings {
  /** The unit of every standard's concentration as the user typed it ("ng", "pg/mL"); may be empty. */
  unit: string;
  curveModel: CurveModel;
  /** A replicate group whose %CV is above this is flagged. */
  cvLimitPercent: number;
  /** The group every group's mean is normalised to; null for none. */
  controlGroup: string | null;
}

export const CURVE_MODELS: readonly CurveModel[] = ["linear", "linear-through-origin", "four-parameter-logistic"];

export const DEFAULT_ASSAY_SETTINGS: AssaySettings = {
  unit: "",
  curveModel: "linear",
  cvLimitPercent: 20,
  controlGroup: null,
};

/**
 * The settings a stored record (a template, an analysis file) gives: each member that is missing or
 * not valid takes its default; null when the record is not an object at all.
 */
export function assaySettingsFrom(value: unknown): AssaySettings | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const { unit, curveModel, cvLimitPercent, controlGroup } = record;
  return {
    unit: typeof unit === "string" ? unit : DEFAULT_ASSAY_SETTINGS.unit,
    curveModel: CURVE_MODELS.find((model) => model === curveModel) ?? DEFAULT_ASSAY_SETTINGS.curveModel,
    cvLimitPercent:
      typeof cvLimitPercent === "number" && Number.isFinite(cvLimitPercent) && cvLimitPercent >= 0
        ? cvLimitPercent
        : DEFAULT_ASSAY_SETTINGS.cvLimitPercent,
    controlGroup: typeof controlGroup === "string" && controlGroup !== "" ? controlGroup : null,
  };
}

/** A copy of the settings with exactly their four members, as they are stored. */
export function assaySettingsRecord({ unit, curveModel, cvLimitPercent, controlGroup }: AssaySettings): AssaySettings {
  return { unit, curveModel, cvLimitPercent, controlGroup };
}

/** Whether the settings are the defaults, which a stored record need not carry. */
export function isDefaultAssay(settings: AssaySettings): boolean {
  return (Object.keys(DEFAULT_ASSAY_SETTINGS) as Array<keyof AssaySettings>).every(
    (member) => settings[member] === DEFAULT_ASSAY_SETTINGS[member],
  );
}
