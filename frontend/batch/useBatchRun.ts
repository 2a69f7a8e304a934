// A batch run as batch mode shows it: made with its setup when batch mode opens (or when a saved batch
// is opened), bound to batch mode's views, its workers ended when batch mode closes.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import { BatchRun, type BatchItem } from "./batchRun";
import type { BatchWorkspaceSetup } from "./batchSetup";

/** A batch in batch mode: what every image is measured with, and the run that measures them. */
export interface OpenBatch {
  setup: BatchWorkspaceSetup;
  run: BatchRun;
}

function batchWorker(): Worker {
  return new Worker(new URL("./batchWorker.ts", import.meta.url), { type: "module" });
}

/** A new batch run with its own workers. */
export function openBatch(setup: BatchWorkspaceSetup): OpenBatch {
  return { setup, run: new BatchRun(setup, batchWorker) };
}

/**
 * Subscribes `listener` to the run's changes at most once per animation frame: answers of the
 * workers that come close together draw the views once.
 */
function framedSubscription(run: BatchRun): (listener: () => void) => () => void {
  return (listener) => {
    let frame: number | null = null;
    const stop = run.subscribe(() => {
      frame ??= requestAnimationFrame(() => {
        frame = null;
        listener();
      });
    });
    return () => {
      if (frame !== null) cancelAnimationFrame(frame);
      stop();
    };
  };
}

export function useBatchRun(run: BatchRun): readonly BatchItem[] {
  useEffect(() => () => run.dispose(), [run]);
  const subscribe = useMemo(() => framedSubscription(run), [run]);
  return useSyncExternalStore(subscribe, run.snapshot);
}
