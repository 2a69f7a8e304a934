// The undo and redo holder of a value (the workspace's ROI list with the image it belongs to). Values
// are never changed in place, so the values on the stacks stay as they were recorded.

export const DEFAULT_UNDO_LIMIT = 30;

export class EditHistory<T> {
  private current: T;
  private committed: T;
  private undoStack: T[] = [];
  private redoStack: T[] = [];

  /**
   * `asLeft` gives the value to keep on a stack for the value being left there, by default the value
   * itself; a holder whose values carry surroundings that change between steps records them as they
   * stand when the value is left.
   */
  constructor(
    initial: T,
    private readonly limit = DEFAULT_UNDO_LIMIT,
    private readonly asLeft: (value: T) => T = (value) => value,
  ) {
    this.current = initial;
    this.committed = initial;
  }

  /** The value shown and used by everything else. */
  get value(): T {
    return this.current;
  }

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  /** Records one undo step: the committed value goes on the undo stack and the redo stack empties. */
  set(value: T): void {
    this.undoStack.push(this.asLeft(this.committed));
    if (this.undoStack.length > this.limit) this.undoStack.shift();
    this.redoStack = [];
    this.commit(value);
  }

  /** Shows `value` without recording anything (a drag in progress). */
  setTransient(value: T): void {
    this.current = value;
  }

  undo(): void {
    if (!this.canUndo) return;
    this.redoStack.push(this.asLeft(this.current));
    this.commit(this.undoStack.pop() as T);
  }

  redo(): void {
    if (!this.canRedo) return;
    this.undoStack.push(this.asLeft(this.current));
    this.commit(this.redoStack.pop() as T);
  }

  /** Starts afresh from `value` with both stacks empty. */
  reset(value: T): void {
    this.undoStack = [];
    this.redoStack = [];
    this.commit(value);
  }

  private commit(value: T): void {
    this.current = value;
    this.committed = value;
  }
}
