// The two loads a workspace starts when it is created: its analysis defaults and the engine.
import { loadAnalysisEngine } from "../engine-adapter/loadAnalysisEngine";
import { loadAnalysisConfig } from "./analysisConfig";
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
  void loadAnalysisEngine().then((result) =>
    whileLive((state) =>
      result.ok
        ? { ...state, engine: result.engine, engineStatus: "ready" }
        : { ...state, engineStatus: "error", engineFailureReason: result.reason },
    ),
  );

  return () => {
    live = false;
  };
}
