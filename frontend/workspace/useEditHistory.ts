// Binds an EditHistory to a component: every operation redraws the component.
import { useMemo, useReducer, useState } from "react";
import { EditHistory } from "./EditHistory";

export interface EditHistoryHandle<T> {
  value: T;
  canUndo: boolean;
  canRedo: boolean;
  set(value: T): void;
  setTransient(value: T): void;
  undo(): void;
  redo(): void;
  reset(value: T): void;
}

export function useEditHistory<T>(initial: T): EditHistoryHandle<T> {
  const [history] = useState(() => new EditHistory(initial));
  const [, redraw] = useReducer((generation: number) => generation + 1, 0);
  const operations = useMemo(
    () => ({
      set: (value: T) => (history.set(value), redraw()),
      setTransient: (value: T) => (history.setTransient(value), redraw()),
      undo: () => (history.undo(), redraw()),
      redo: () => (history.redo(), redraw()),
      reset: (value: T) => (history.reset(value), redraw()),
    }),
    [history],
  );
  return { value: history.value, canUndo: history.canUndo, canRedo: history.canRedo, ...operations };
}
