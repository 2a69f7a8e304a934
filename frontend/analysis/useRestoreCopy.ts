// Keeps the restore copy up to date: after every committed change of what the numbers depend on (the
// image and its actions, the ROIs, the settings) the analysis is written to the restore store, packed
// by a worker. Writes never overlap; changes that arrive during one are written once, as they stand,
// when it ends.
import { useEffect, useState } from "react";
import type { WorkspaceModel } from "../workspace/useWorkspace";
import { packedAnalysisFile } from "./packedAnalysisFile";
import type { RestoreStore } from "./restoreStore";
import { captureAnalysis } from "./workspaceAnalysis";
import { afterDisplayCopy } from "../workspace/canvas/displayCopy";

/** A writer that runs one write at a time and, after it, only the latest of the values asked for meanwhile. */
export function latestOnlyWriter<T>(write: (value: T) => Promise<void>): (value: T) => void {
  let running = false;
  let pending: { value: T } | null = null;
  const drain = async () => {
    running = true;
    while (pending !== null) {
      const { value } = pending;
      pending = null;
      try {
        await write(value);
      } catch (error) {
        console.error("Writing the restore copy failed:", error);
      }
    }
    running = false;
  };
  return (value) => {
    pending = { value };
    if (!running) void drain();
  };
}

/** Writes the restore copy after each committed change; `onWritten` hears of each write. */
export function useRestoreCopy(workspace: WorkspaceModel, store: RestoreStore, onWritten: () => void): void {
  const [write] = useState(() =>
    latestOnlyWriter(async (model: WorkspaceModel) => {
      // In a task of its own, apart from the change that asked for it, and after the image it shows
      // has been drawn (a new image's display copy is asked for in the task before).
      await new Promise((resolve) => setTimeout(resolve, 0));
      await afterDisplayCopy();
      const contents = await captureAnalysis(model, new Date());
      if (contents === null) return;
      await store.write(await packedAnalysisFile(contents, store.takes));
      onWritten();
    }),
  );
  const { state, rois, settled, rollingBallRadius } = workspace;
  const ready = settled && state.imageData !== null && state.engine !== null && state.rotationBaseOrigin !== null;
  useEffect(() => {
    if (ready) write(workspace);
    // Only what the saved analysis holds decides a write; the view, selection and modes do not.
  }, [
    ready,
    rois,
    state.rotationBaseOrigin,
    state.appliedRotation,
    state.polarity,
    state.thresholdMethod,
    state.sensitivity,
    state.enhanceFaint,
    state.margin,
    state.defaultRadius,
    state.backgroundMethod,
    rollingBallRadius,
    state.rollingBallRadiusAuto,
    state.quantMode,
  ]);
}
