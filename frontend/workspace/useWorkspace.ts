// The workspace's state: created with its initial values, then completed by the configuration
// load and the engine load, and kept consistent with the automatic rolling-ball radius.
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { loadAnalysisEngine } from "../engine-adapter/loadAnalysisEngine";
import { loadAnalysisConfig } from "./analysisConfig";
import type { Roi } from "./roi";
import { readStoredTemplates } from "./templates";
import { useEditHistory, type EditHistoryHandle } from "./useEditHistory";
import {
  automaticRollingBallRadius,
  createInitialWorkspaceState,
  selectedRoiRadius,
  withLoadedConfig,
  type WorkspaceState,
} from "./workspaceState";

export interface WorkspaceModel {
  state: WorkspaceState;
  setState: Dispatch<SetStateAction<WorkspaceState>>;
  rois: EditHistoryHandle<Roi[]>;
  selectedRoiRadius: number | null;
}

const NO_ROIS: Roi[] = [];

export function useWorkspace(): WorkspaceModel {
  const [state, setState] = useState(() => createInitialWorkspaceState(readStoredTemplates()));
  const rois = useEditHistory(NO_ROIS);

  useEffect(() => {
    let live = true;
    void loadAnalysisConfig().then((config) => {
      if (live) setState((current) => withLoadedConfig(current, config));
    });
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    let live = true;
    setState((current) => ({ ...current, engineStatus: "loading" }));
    void loadAnalysisEngine().then((result) => {
      if (!live) return;
      setState((current) =>
        result.ok
          ? { ...current, engine: result.engine, engineStatus: "ready" }
          : { ...current, engineStatus: "error", engineFailureReason: result.reason },
      );
    });
    return () => {
      live = false;
    };
  }, []);

  const automaticRadius = automaticRollingBallRadius(rois.value, state.defaultRadius);
  useEffect(() => {
    if (!state.rollingBallRadiusAuto) return;
    setState((current) =>
      current.rollingBallRadius === automaticRadius ? current : { ...current, rollingBallRadius: automaticRadius },
    );
  }, [automaticRadius, state.rollingBallRadiusAuto]);

  return { state, setState, rois, selectedRoiRadius: selectedRoiRadius(rois.value, state.selectedRoiId) };
}
