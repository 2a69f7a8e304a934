// The one place where the workspace changes. The state and the edit history of the ROI list live here;
// every change comes from an action (a pure function of the current state and its arguments) and
// says how the ROI list enters the history. A step that brings in another image records the image
// and its settings with the list, so that undo and redo bring both back.
import type { Roi } from "../model/roi";
import { DEFAULT_UNDO_LIMIT, EditHistory } from "./EditHistory";
import { withPendingPolarityDecided } from "./polarityDecision";
import { sceneOf, type WorkspaceScene } from "./workspaceScene";
import type { WorkspaceState } from "./workspaceState";

/**
 * How a new ROI list enters the edit history: one undo step, one undo step that also brings in
 * another image with its settings, shown only (a drag in progress), or a fresh start with both
 * stacks emptied.
 */
export type HistoryIntent = "commit" | "image" | "transient" | "reset";

/** What an action changes: some state values, the ROI list, or both. */
export interface WorkspaceChange {
  state?: Partial<WorkspaceState>;
  rois?: { list: Roi[]; history: HistoryIntent };
}

/** What views draw and actions read: the state, the ROI list and whether undo and redo can act. */
export interface WorkspaceSnapshot {
  state: WorkspaceState;
  rois: Roi[];
  canUndo: boolean;
  canRedo: boolean;
}

export type WorkspaceAction<A extends unknown[]> = (current: WorkspaceSnapshot, ...args: A) => WorkspaceChange;

export type Dispatch = <A extends unknown[]>(action: WorkspaceAction<A>, ...args: A) => void;

const NO_ROIS: Roi[] = [];

/**
 * One entry of the history: the ROI list, the scene it was left in and whether it was reached by
 * a step that changed the image. Scenes share the images and rasters with the state; nothing is copied.
 */
interface HistoryEntry {
  rois: Roi[];
  scene: WorkspaceScene;
  imageStep: boolean;
}

export class WorkspaceStore {
  private readonly history: EditHistory<HistoryEntry>;
  private current: WorkspaceSnapshot;
  private readonly listeners = new Set<() => void>();

  constructor(initial: WorkspaceState) {
    this.current = { state: initial, rois: NO_ROIS, canUndo: false, canRedo: false };
    // An entry is kept with the scene as it stands when it is left, settings changed since included.
    this.history = new EditHistory<HistoryEntry>(
      { rois: NO_ROIS, scene: sceneOf(initial), imageStep: false },
      DEFAULT_UNDO_LIMIT,
      (entry) => ({ ...entry, scene: sceneOf(this.current.state) }),
    );
  }

  /** The latest snapshot; the same object until the next change. */
  readonly snapshot = (): WorkspaceSnapshot => this.current;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Applies the change `action` computes from the latest snapshot. */
  readonly dispatch: Dispatch = (action, ...args) => {
    const change = action(this.current, ...args);
    if (change.state === undefined && change.rois === undefined) return;
    const state = change.state === undefined ? this.current.state : { ...this.current.state, ...change.state };
    if (change.rois !== undefined) this.record(change.rois.list, change.rois.history, state);
    this.publish(state);
  };

  readonly undo = (): void => {
    if (!this.history.canUndo) return;
    const left = this.history.value;
    this.history.undo();
    this.publish(left.imageStep ? this.withScene(this.history.value.scene) : this.current.state);
  };

  readonly redo = (): void => {
    if (!this.history.canRedo) return;
    this.history.redo();
    const reached = this.history.value;
    this.publish(reached.imageStep ? this.withScene(reached.scene) : this.current.state);
  };

  /** Enters `list` into the history as `intent` says; `state` is the state it comes with. */
  private record(list: Roi[], intent: HistoryIntent, state: WorkspaceState): void {
    const shown = this.history.value;
    if (intent === "transient") this.history.setTransient({ ...shown, rois: list });
    else if (intent === "commit") this.history.set({ rois: list, scene: shown.scene, imageStep: false });
    else if (intent === "image") this.history.set({ rois: list, scene: sceneOf(state), imageStep: true });
    else this.history.reset({ rois: list, scene: sceneOf(state), imageStep: false });
  }

  /** The state with `scene` back in place; a polarity nobody could decide then is decided now. */
  private withScene(scene: WorkspaceScene): WorkspaceState {
    return withPendingPolarityDecided({ ...this.current.state, ...scene });
  }

  private publish(state: WorkspaceState): void {
    const { history } = this;
    this.current = { state, rois: history.value.rois, canUndo: history.canUndo, canRedo: history.canRedo };
    for (const listener of this.listeners) listener();
  }
}
