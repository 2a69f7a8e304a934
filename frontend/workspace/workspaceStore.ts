// The one place where the workspace changes. The state and the ROI list's edit history live here;
// every change comes from an action (a pure function of the current state and its arguments) and
// says how the ROI list enters the history.
import type { Roi } from "../model/roi";
import { EditHistory } from "./EditHistory";
import type { WorkspaceState } from "./workspaceState";

/**
 * How a new ROI list enters the edit history: one undo step, shown only (a drag in progress), or a
 * fresh start with both stacks emptied.
 */
export type HistoryIntent = "commit" | "transient" | "reset";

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
  /** False while a transient ROI list is shown (a drag in progress). */
  settled: boolean;
}

export type WorkspaceAction<A extends unknown[]> = (current: WorkspaceSnapshot, ...args: A) => WorkspaceChange;

export type Dispatch = <A extends unknown[]>(action: WorkspaceAction<A>, ...args: A) => void;

const NO_ROIS: Roi[] = [];

export class WorkspaceStore {
  private readonly history = new EditHistory<Roi[]>(NO_ROIS);
  private current: WorkspaceSnapshot;
  private readonly listeners = new Set<() => void>();

  constructor(initial: WorkspaceState) {
    this.current = { state: initial, rois: NO_ROIS, canUndo: false, canRedo: false, settled: true };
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
    if (change.rois !== undefined) {
      const { list, history } = change.rois;
      if (history === "commit") this.history.set(list);
      else if (history === "transient") this.history.setTransient(list);
      else this.history.reset(list);
    }
    if (change.state === undefined && change.rois === undefined) return;
    this.publish(change.state === undefined ? this.current.state : { ...this.current.state, ...change.state });
  };

  readonly undo = (): void => {
    this.history.undo();
    this.publish(this.current.state);
  };

  readonly redo = (): void => {
    this.history.redo();
    this.publish(this.current.state);
  };

  private publish(state: WorkspaceState): void {
    const { history } = this;
    this.current = {
      state,
      rois: history.value,
      canUndo: history.canUndo,
      canRedo: history.canRedo,
      settled: history.settled,
    };
    for (const listener of this.listeners) listener();
  }
}
