// A batch run as batch mode shows it: made with its setup when batch mode opens (or when a saved batch
// is opened), bound to batch mode's views, its workers ended when batch mode closes.
import { useEffect, useSyncExternalStore } from "react";
import { BatchRun, type BatchItem } from "./batchRun";
import type { BatchWorkspaceSetup } from "./batchSetup";
import { afterNextPaint } from "../ui/afterNextPaint";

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
  return { setup, run: new BatchRun(setup, batchWorker, (then) => void afterNextPaint().then(then)) };
}

export function useBatchRun(run: BatchRun): readonly BatchItem[] {
  useEffect(() => {
    run.start();
    return () => run.dispose();
  }, [run]);
  return useSyncExternalStore(run.subscribe, run.snapshot);
}
