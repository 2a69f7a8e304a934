// Changes of the ROI list as a whole or one ROI at a time, each with the way it enters the edit
// history.
import type { Roi } from "../../model/roi";
import { withRoiChanged } from "../roiEdits";
import type { WorkspaceChange, WorkspaceSnapshot } from "../workspaceStore";
import { selectedRoiRadius } from "../workspaceState";

/** A list shown while an ROI is dragged; nothing is recorded. */
export function previewRois(_: WorkspaceSnapshot, list: Roi[]): WorkspaceChange {
  return { rois: { list, history: "transient" } };
}

/** A finished edit on the canvas (add, delete, move, nudge, wheel step, type toggle): one undo step. */
export function commitRois(_: WorkspaceSnapshot, list: Roi[]): WorkspaceChange {
  return { rois: { list, history: "commit" } };
}

/** The ROI-size slider: the selected ROI's radius (one undo step), or the default radius. */
export function setRoiSize({ state, rois }: WorkspaceSnapshot, radius: number): WorkspaceChange {
  const selected = rois.find((roi) => roi.id === state.selectedRoiId);
  if (selected === undefined) return { state: { defaultRadius: radius } };
  return { rois: { list: withRoiChanged(rois, selected.id, () => ({ radius })), history: "commit" } };
}

/** Apply All: every ROI takes the size the slider shows, as one undo step. */
export function applyRoiSizeToAll({ state, rois }: WorkspaceSnapshot): WorkspaceChange {
  const radius = selectedRoiRadius(rois, state.selectedRoiId) ?? state.defaultRadius;
  return { rois: { list: rois.map((roi) => ({ ...roi, radius })), history: "commit" } };
}

/** The Reset button: no ROIs, and no history. */
export function clearRois(): WorkspaceChange {
  return { rois: { list: [], history: "reset" } };
}
