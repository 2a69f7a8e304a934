// Test fixture: a workspace store in a chosen state with a chosen ROI list, and the model views
// would draw from it.
import type { Roi } from "../model/roi";
import { workspaceModel, type WorkspaceModel } from "./useWorkspace";
import { WorkspaceStore } from "./workspaceStore";
import { createInitialWorkspaceState, type WorkspaceState } from "./workspaceState";

/** A store holding the initial state with `changes`, and `rois` committed as one edit. */
export function workspaceStore(rois: Roi[] = [], changes: Partial<WorkspaceState> = {}): WorkspaceStore {
  const store = new WorkspaceStore({ ...createInitialWorkspaceState([]), ...changes });
  if (rois.length > 0) store.dispatch(() => ({ rois: { list: rois, history: "commit" } }));
  return store;
}

/** The model of such a store, as drawn now. */
export function workspaceWith(rois: Roi[] = [], changes: Partial<WorkspaceState> = {}): WorkspaceModel {
  const store = workspaceStore(rois, changes);
  return workspaceModel(store, store.snapshot());
}

export function roiAt(id: number, cx: number, cy: number, radius = 10, fields: Partial<Roi> = {}): Roi {
  return { id, cx, cy, radius, type: "sample", ...fields };
}
