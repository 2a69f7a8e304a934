// The workspace's state: created with its initial values, then completed by the configuration
// load and the engine load, and kept consistent with the automatic rolling-ball radius.
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import type { Roi } from "./roi";
import { startWorkspaceLoads } from "./startupLoads";
import { readStoredTemplates } from "./templates";
import { useEditHistory, type EditHistoryHandle } from "./useEditHistory";
import {
  automaticRollingBallRadius,
  createInitialWorkspaceState,
  selectedRoiRadius,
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

  useEffect(() => startWorkspaceLoads(setState), []);

  const automaticRadius = automaticRollingBallRadius(rois.value, state.defaultRadius);
  useEffect(() => {
    if (!state.rollingBallRadiusAuto) return;
    setState((current) =>
      current.rollingBallRadius === automaticRadius ? current : { ...current, rollingBallRadius: automaticRadius },
    );
  }, [automaticRadius, state.rollingBallRadiusAuto]);

  return { state, setState, rois, selectedRoiRadius: selectedRoiRadius(rois.value, state.selectedRoiId) };
}
