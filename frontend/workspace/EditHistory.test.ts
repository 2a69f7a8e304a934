import { describe, expect, it } from "vitest";
import { EditHistory } from "./EditHistory";

/** A history of numbered lists, with lists 1 … n committed one by one. */
function historyAfterEdits(count: number): EditHistory<number[]> {
  const history = new EditHistory<number[]>([]);
  for (let n = 1; n <= count; n++) history.set([n]);
  return history;
}

function undoAll(history: EditHistory<number[]>): number[][] {
  const seen: number[][] = [];
  while (history.canUndo) {
    history.undo();
    seen.push(history.value);
  }
  return seen;
}

describe("EditHistory", () => {
  it("starts with its initial value and nothing to undo or redo", () => {
    const initial = [4];
    const history = new EditHistory(initial);
    expect(history.value).toBe(initial);
    expect([history.canUndo, history.canRedo]).toEqual([false, false]);
    history.undo();
    history.redo();
    expect(history.value).toBe(initial);
  });

  it("keeps 30 undo steps: after 31 edits the first can no longer be undone", () => {
    const history = historyAfterEdits(31);
    const undone = undoAll(history);
    expect(undone).toHaveLength(30);
    expect(undone.at(-1)).toEqual([1]);
    expect(history.value).toEqual([1]);
  });

  it("honours a smaller limit", () => {
    const history = new EditHistory<number[]>([], 2);
    [[1], [2], [3]].forEach((list) => history.set(list));
    expect(undoAll(history)).toEqual([[2], [1]]);
  });

  it("undoes and redoes through the committed lists, and a new edit empties the redo stack", () => {
    const history = historyAfterEdits(3);
    history.undo();
    history.undo();
    expect(history.value).toEqual([1]);
    history.redo();
    expect(history.value).toEqual([2]);
    expect(history.canRedo).toBe(true);
    history.set([9]);
    expect(history.canRedo).toBe(false);
    expect(undoAll(history)).toEqual([[2], [1], []]);
  });

  it("records a drag of transient values as one step that undoes to the list before the press", () => {
    const before = [{ id: 1, cx: 10 }];
    const history = new EditHistory(before);
    history.setTransient([{ id: 1, cx: 11 }]);
    history.setTransient([{ id: 1, cx: 15 }]);
    expect(history.canUndo).toBe(false);
    const released = [{ id: 1, cx: 20 }];
    history.set(released);
    expect(history.value).toBe(released);
    history.undo();
    expect(history.value).toBe(before);
    expect(history.canUndo).toBe(false);
    history.redo();
    expect(history.value).toBe(released);
  });

  it("undo during a drag puts the shown transient value on the redo stack", () => {
    const history = historyAfterEdits(1);
    history.setTransient([7]);
    history.undo();
    expect(history.value).toEqual([]);
    history.redo();
    expect(history.value).toEqual([7]);
  });

  it("records a press without movement as a step equal to the current list", () => {
    const history = historyAfterEdits(2);
    history.undo();
    const current = history.value;
    history.set(current);
    expect(history.canRedo).toBe(false);
    history.undo();
    expect(history.value).toBe(current);
  });

  it("reset empties both stacks", () => {
    const history = historyAfterEdits(3);
    history.undo();
    history.reset([]);
    expect([history.value, history.canUndo, history.canRedo]).toEqual([[], false, false]);
  });

  it("keeps each value as it stands when it is left, by set, undo and redo alike", () => {
    // Values carry a note that may change while they are shown; the stacks keep the note of the moment of leaving.
    let note = "a";
    const history = new EditHistory<{ list: number; note: string }>({ list: 0, note }, 30, (value) => ({ ...value, note }));
    note = "b";
    history.set({ list: 1, note });
    note = "c";
    history.undo();
    expect(history.value).toEqual({ list: 0, note: "b" });
    note = "d";
    history.redo();
    expect(history.value).toEqual({ list: 1, note: "c" });
    history.undo();
    expect(history.value).toEqual({ list: 0, note: "d" });
  });
});
