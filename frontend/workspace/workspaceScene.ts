// What an image brings with it into the edit history: the working image with everything derived from
// it or tied to it (pixels, grey raster, polarity, rotation, crop, grid points, guide lines) and the
// analysis settings in use with it. Undoing or redoing a step that changed the image brings this back
// with the ROI list. The rest of the state belongs to the session and is never undone.
import type { WorkspaceState } from "./workspaceState";

const SESSION_KEYS = [
  "selectedRoiId",
  "mode",
  "detecting",
  "templates",
  "templateNotice",
  "cropRect",
  "advancedOpen",
  "config",
  "engine",
  "engineStatus",
  "engineFailureReason",
  "recentImages",
  "rotating",
  "viewZoom",
  "viewContrast",
  "viewBrightness",
] as const satisfies ReadonlyArray<keyof WorkspaceState>;

type SessionKey = (typeof SESSION_KEYS)[number];

export type WorkspaceScene = Omit<WorkspaceState, SessionKey>;

const isSessionKey = (key: string): boolean => (SESSION_KEYS as readonly string[]).includes(key);

/** The scene of `state`: references to its values, nothing copied. */
export function sceneOf(state: WorkspaceState): WorkspaceScene {
  return Object.fromEntries(Object.entries(state).filter(([key]) => !isSessionKey(key))) as WorkspaceScene;
}
