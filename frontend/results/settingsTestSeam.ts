// A test-only seam: end-to-end tests switch the quantification settings through it while the
// control panel has no buttons for them yet. It is installed only in a page whose start-up script
// has set `window.maculonTestSeam` to an object; nothing in the page or the desktop host sets it.
import { useEffect, type Dispatch, type SetStateAction } from "react";
import type { WorkspaceState } from "../workspace/workspaceState";

export type SeamSettings = Partial<Pick<WorkspaceState, "quantMode" | "backgroundMethod" | "polarity">>;

declare global {
  interface Window {
    maculonTestSeam?: { changeSettings?: (settings: SeamSettings) => void };
  }
}

export function useSettingsTestSeam(setState: Dispatch<SetStateAction<WorkspaceState>>): void {
  useEffect(() => {
    const seam = window.maculonTestSeam;
    if (seam === undefined) return;
    seam.changeSettings = (settings) => setState((state) => ({ ...state, ...settings }));
    return () => {
      delete seam.changeSettings;
    };
  }, [setState]);
}
