// Everything the assay section shows and the groups CSV writes, derived from the results, the ROI
// list and the assay settings: the standard curve, and each replicate group with its concentration
// and its value relative to the control group.
import type { CurveReading, RoiResult } from "../../engine-adapter/types";
import type { AssaySettings } from "../../model/assay";
import type { Roi } from "../../model/roi";
import type { RowType } from "../resultRows";
import { normalisedToControl, type Normalised } from "./normalisation";
import { replicateGroups, type ReplicateGroup } from "./replicateGroups";
import { isFitted, standardCurve, type CurveEngine, type StandardCurve } from "./standardCurve";

export interface GroupRow extends ReplicateGroup {
  /** The concentration read off the curve at the group's mean signal; null without a fitted curve. */
  reading: CurveReading | null;
  /** Relative to the control group; null without one. */
  normalised: Normalised | null;
}

export interface AssaySummary {
  curve: StandardCurve;
  groups: GroupRow[];
  /** The control group, when the one chosen has results. */
  control: ReplicateGroup | null;
}

export function assaySummary(
  engine: CurveEngine,
  results: readonly RoiResult[],
  types: readonly RowType[],
  rois: readonly Roi[],
  settings: AssaySettings,
): AssaySummary {
  const curve = standardCurve(engine, results, types, rois, settings.curveModel);
  const groups = replicateGroups(rois, results, settings.cvLimitPercent);
  const readings = isFitted(curve) ? engine.readConcentrations(curve.fit, groups.map((group) => group.mean)) : [];
  const control = groups.find((group) => group.name === settings.controlGroup) ?? null;
  return {
    curve,
    control,
    groups: groups.map((group, k) => ({
      ...group,
      reading: readings[k] ?? null,
      normalised: control === null ? null : normalisedToControl(group, control),
    })),
  };
}
