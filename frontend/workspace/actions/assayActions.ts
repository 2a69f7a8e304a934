// Changes of the standards' known amounts, the replicate groups and the assay settings. Amounts and
// groups are fields of the ROIs, so each change of them is one undo step of the ROI list.
import type { AssaySettings } from "../../model/assay";
import { roiRecord, type Roi } from "../../model/roi";
import type { WorkspaceChange, WorkspaceSnapshot } from "../workspaceStore";

export function setAssaySettings({ state }: WorkspaceSnapshot, change: Partial<AssaySettings>): WorkspaceChange {
  return { state: { assay: { ...state.assay, ...change } } };
}

/** The ROIs of `ids` with `field` set to `value` (left out when undefined), as one undo step; nothing when none changes. */
function withField<F extends "concentration" | "group">(
  rois: readonly Roi[],
  ids: readonly number[],
  field: F,
  value: Roi[F],
): WorkspaceChange {
  const chosen = new Set(ids);
  if (!rois.some((roi) => chosen.has(roi.id) && roi[field] !== value)) return {};
  const list = rois.map((roi) => (chosen.has(roi.id) ? roiRecord({ ...roi, [field]: value }) : roi));
  return { rois: { list, history: "commit" } };
}

/** A standard's known amount; undefined takes it away. Amounts are finite and at least 0. */
export function setConcentration({ rois }: WorkspaceSnapshot, id: number, concentration: number | undefined): WorkspaceChange {
  if (concentration !== undefined && !(Number.isFinite(concentration) && concentration >= 0)) return {};
  return withField(rois, [id], "concentration", concentration);
}

/** Puts the ROIs of `ids` into the replicate group named `name` (trimmed; an empty name groups nothing). */
export function groupRois({ rois }: WorkspaceSnapshot, ids: readonly number[], name: string): WorkspaceChange {
  const group = name.trim();
  return group === "" ? {} : withField(rois, ids, "group", group);
}

export function ungroupRois({ rois }: WorkspaceSnapshot, ids: readonly number[]): WorkspaceChange {
  return withField(rois, ids, "group", undefined);
}
