// Binds a batch run to batch mode's views: made when batch mode opens, its workers ended when it closes.
import { useEffect, useState, useSyncExternalStore } from "react";
import { BatchRun, type BatchItem, type BatchSetup } from "./batchRun";

function batchWorker(): Worker {
  return new Worker(new URL("./batchWorker.ts", import.meta.url), { type: "module" });
}

export function useBatchRun(setup: BatchSetup): { run: BatchRun; items: readonly BatchItem[] } {
  const [run] = useState(() => new BatchRun(setup, batchWorker));
  useEffect(() => () => run.dispose(), [run]);
  const items = useSyncExternalStore(run.subscribe, run.snapshot);
  return { run, items };
}
