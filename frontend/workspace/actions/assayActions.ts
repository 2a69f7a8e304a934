// Changes of the standards' known amounts, the replicate groups and the assay settings. Amounts and
// groups are fields of the ROIs, so each change of them is one undo step of the ROI list.
import type { AssaySettings } from "../../model/assay";
import { roiRecord, type Roi } from "../../model/roi";
import type { WorkspaceChange, WorkspaceSnapshot } from "../workspaceStore";

export function setAssaySettings({ state }: WorkspaceSnapshot, change: Partial<AssaySettings>): WorkspaceChange {
  return { state: { assay: { ...state.assay, ...change } } };
}

/**
 * The ROIs of `values` with `field` set to the value given for their id (left out when undefined), as
 * one undo step; nothing when no ROI changes.
 */
function withFields<F extends "concentration" | "group">(
  rois: readonly Roi[],
  field: F,
  values: ReadonlyMap<number, Roi[F]>,
): WorkspaceChange {
  if (!rois.some((roi) => values.has(roi.id) && roi[field] !== values.get(roi.id))) return {};
  const list = rois.map((roi) => (values.has(roi.id) ? roiRecord({ ...roi, [field]: values.get(roi.id) }) : roi));
  return { rois: { list, history: "commit" } };
}

/** A standard's known amount; undefined takes it away. Amounts are finite and at least 0. */
export function setConcentration({ rois }: WorkspaceSnapshot, id: number, concentration: number | undefined): WorkspaceChange {
  if (concentration !== undefined && !(Number.isFinite(concentration) && concentration >= 0)) return {};
  return withFields(rois, "concentration", new Map([[id, concentration]]));
}

/** A replicate group to form: its name and its ROIs. */
export interface GroupChoice {
  name: string;
  ids: readonly number[];
}

/**
 * Puts the ROIs of each choice into the group of its name (trimmed), all as one undo step; a choice
 * with an empty name groups nothing.
 */
export function groupRois({ rois }: WorkspaceSnapshot, choices: readonly GroupChoice[]): WorkspaceChange {
  const named = choices.map(({ name, ids }) => ({ group: name.trim(), ids })).filter(({ group }) => group !== "");
  return withFields(rois, "group", new Map(named.flatMap(({ group, ids }) => ids.map((id) => [id, group] as const))));
}

export function ungroupRois({ rois }: WorkspaceSnapshot, ids: readonly number[]): WorkspaceChange {
  return withFields(rois, "group", new Map(ids.map((id) => [id, undefined])));
}
