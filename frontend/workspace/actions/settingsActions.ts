// Changes made by the control panel's settings, modes and view values, and by choosing an ROI. None
// of them touches the ROI list.
import type { BackgroundMethod, Polarity, QuantMode } from "../../engine-adapter/types";
import type { WorkspaceChange, WorkspaceSnapshot } from "../workspaceStore";
import { typedRollingBallRadius, type GlobalThresholdMethod, type WorkspaceMode } from "../workspaceState";

export type ViewValue = "viewZoom" | "viewContrast" | "viewBrightness";

const OTHER_POLARITY: Record<Polarity, Polarity> = { "dark-on-light": "light-on-dark", "light-on-dark": "dark-on-light" };

export function setSensitivity(_: WorkspaceSnapshot, sensitivity: number): WorkspaceChange {
  return { state: { sensitivity } };
}

export function setMargin(_: WorkspaceSnapshot, margin: number): WorkspaceChange {
  return { state: { margin } };
}

export function setEnhanceFaint(_: WorkspaceSnapshot, enhanceFaint: boolean): WorkspaceChange {
  return { state: { enhanceFaint } };
}

export function chooseThresholdMethod(_: WorkspaceSnapshot, thresholdMethod: GlobalThresholdMethod): WorkspaceChange {
  return { state: { thresholdMethod } };
}

export function chooseBackgroundMethod(_: WorkspaceSnapshot, backgroundMethod: BackgroundMethod): WorkspaceChange {
  return { state: { backgroundMethod } };
}

export function chooseQuantMode(_: WorkspaceSnapshot, quantMode: QuantMode): WorkspaceChange {
  return { state: { quantMode } };
}

/** Typing a radius turns the automatic rule off; text that is not a number changes nothing. */
export function typeRollingBallRadius(_: WorkspaceSnapshot, typed: string): WorkspaceChange {
  const rollingBallRadius = typedRollingBallRadius(typed);
  return rollingBallRadius === null ? {} : { state: { rollingBallRadius, rollingBallRadiusAuto: false } };
}

/** The Auto 3× button: the automatic rule applies again. */
export function automaticRollingBallRadiusOn(): WorkspaceChange {
  return { state: { rollingBallRadiusAuto: true } };
}

export function toggleAdvancedSettings({ state }: WorkspaceSnapshot): WorkspaceChange {
  return { state: { advancedOpen: !state.advancedOpen } };
}

/** The polarity button: the other polarity, set by the user for this image. */
export function togglePolarity({ state }: WorkspaceSnapshot): WorkspaceChange {
  return { state: { polarity: OTHER_POLARITY[state.polarity], polarityDecidedBy: "user", polarityWeak: false } };
}

/** The Add and Delete buttons: into `mode`, or back to "select" when already in it. */
export function toggleMode({ state }: WorkspaceSnapshot, mode: WorkspaceMode): WorkspaceChange {
  return { state: { mode: state.mode === mode ? "select" : mode } };
}

export function setViewValue(_: WorkspaceSnapshot, key: ViewValue, value: number): WorkspaceChange {
  return { state: { [key]: value } };
}

export function resetView(): WorkspaceChange {
  return { state: { viewZoom: 1, viewContrast: 1, viewBrightness: 1 } };
}

/** Selects the ROI of `id`, or nothing. */
export function selectRoi(_: WorkspaceSnapshot, selectedRoiId: number | null): WorkspaceChange {
  return { state: { selectedRoiId } };
}
