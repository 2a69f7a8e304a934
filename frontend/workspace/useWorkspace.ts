// Binds the workspace's store to the views: each change redraws them with the new snapshot. The
// store is created with the initial state and completed by the configuration and engine loads.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { QuantificationInputs } from "../results/quantificationRun";
import { readStoredTemplates } from "../storage/templateStore";
import { adoptStartupLoad } from "./actions/intakeActions";
import { startWorkspaceLoads } from "./startupLoads";
import { leftOutNotice } from "./templates";
import { WorkspaceStore, type Dispatch, type WorkspaceSnapshot } from "./workspaceStore";
import { createInitialWorkspaceState, effectiveRollingBallRadius, selectedRoiRadius } from "./workspaceState";

export interface WorkspaceModel extends WorkspaceSnapshot {
  dispatch: Dispatch;
  /** The snapshot as it stands after the changes dispatched so far, drawn or not. */
  latest(): WorkspaceSnapshot;
  undo(): void;
  redo(): void;
  /** The selected ROI's radius rounded, or null while no ROI has the selected id. */
  selectedRoiRadius: number | null;
  /** The rolling-ball radius in effect. */
  rollingBallRadius: number;
}

export function useWorkspace(): WorkspaceModel {
  const [store] = useState(() => {
    const { templates, refused } = readStoredTemplates();
    return new WorkspaceStore(createInitialWorkspaceState(templates, leftOutNotice(refused)));
  });
  const snapshot = useSyncExternalStore(store.subscribe, store.snapshot);

  useEffect(() => startWorkspaceLoads((apply) => store.dispatch(adoptStartupLoad, apply)), [store]);

  return workspaceModel(store, snapshot);
}

/** The model views draw from `snapshot` of `store`, with the values derived from it. */
export function workspaceModel(store: WorkspaceStore, snapshot: WorkspaceSnapshot): WorkspaceModel {
  return {
    ...snapshot,
    dispatch: store.dispatch,
    latest: store.snapshot,
    undo: store.undo,
    redo: store.redo,
    selectedRoiRadius: selectedRoiRadius(snapshot.rois, snapshot.state.selectedRoiId),
    rollingBallRadius: effectiveRollingBallRadius(snapshot.state, snapshot.rois),
  };
}

/**
 * What the control panel reads and changes: the workspace without its ROI list, which a drag changes on
 * every frame while nothing the panel shows changes with it.
 */
export type PanelModel = Pick<
  WorkspaceModel,
  "state" | "dispatch" | "latest" | "canUndo" | "canRedo" | "undo" | "redo" | "selectedRoiRadius" | "rollingBallRadius"
>;

/** The panel's model of `workspace`: the same object as long as none of its values changes. */
export function usePanelModel(workspace: WorkspaceModel): PanelModel {
  const { state, dispatch, latest, canUndo, canRedo, undo, redo, selectedRoiRadius, rollingBallRadius } = workspace;
  return useMemo(
    () => ({ state, dispatch, latest, canUndo, canRedo, undo, redo, selectedRoiRadius, rollingBallRadius }),
    [state, dispatch, latest, canUndo, canRedo, undo, redo, selectedRoiRadius, rollingBallRadius],
  );
}

/** What the quantification run reads from the workspace. */
export function quantificationInputs({ state, rois, rollingBallRadius }: WorkspaceModel): QuantificationInputs {
  return {
    grayImage: state.grayImage,
    rois,
    polarity: state.polarity,
    settings: {
      quantMode: state.quantMode,
      backgroundMethod: state.backgroundMethod,
      rollingBallRadius,
      saturationWarnPercent: state.config.qc.saturationWarnPercent,
    },
    engine: state.engine,
  };
}
