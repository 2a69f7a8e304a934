// The two loads a workspace starts when it is created: its analysis defaults and the engine, whose
// detection, measurement and results column are then warmed up: the engine's calls, a few milliseconds
// each, at once; the results column, whose steps take longer, in tasks the user waits on nothing.
import { nextTask } from "../engine-adapter/AnalysisEngine";
import { warmUpMeasuring } from "../engine-adapter/engineWarmUp";
import { loadAnalysisEngine, type EngineLoadResult } from "../engine-adapter/loadAnalysisEngine";
import { rehearseResultsColumn } from "../results/resultsRehearsal";
import { nextFreeTask } from "../ui/userWaits";
import { loadAnalysisConfig } from "./analysisConfig";
import { withPendingPolarityDecided } from "./polarityDecision";
import { withLoadedConfig, type WorkspaceState } from "./workspaceState";

export type WorkspaceUpdate = (change: (state: WorkspaceState) => WorkspaceState) => void;

/** Starts both loads; the returned function tears them down, so that late results are ignored. */
export function startWorkspaceLoads(update: WorkspaceUpdate): () => void {
  let live = true;
  const whileLive: WorkspaceUpdate = (change) => {
    if (live) update(change);
  };

  void loadAnalysisConfig().then((config) => whileLive((state) => withLoadedConfig(state, config)));

  whileLive((state) => ({ ...state, engineStatus: "loading" }));
  void loadAnalysisEngine().then(async (result) => {
    whileLive((state) => withEngineLoad(state, result));
    if (!result.ok || !live) return;
    await warmUpMeasuring(result.engine, nextTask);
    try {
      if (live) await rehearseResultsColumn(result.engine, nextFreeTask);
    } catch {
      // The first real results meet the failure and show it.
    }
  });

  return () => {
    live = false;
  };
}

/** The engine load's outcome; an image that waited for the engine has its polarity decided now. */
export function withEngineLoad(state: WorkspaceState, result: EngineLoadResult): WorkspaceState {
  return result.ok
    ? withPendingPolarityDecided({ ...state, engine: result.engine, engineStatus: "ready" })
    : { ...state, engineStatus: "error", engineFailureReason: result.reason };
}
