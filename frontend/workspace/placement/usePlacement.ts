// The placement operations that reach beyond the workspace state: auto-detection through the engine
// (with its messages) and the templates kept in the persistent store. Their changes are the
// placement actions.
import { useEffect } from "react";
import { writeStoredTemplates } from "../../storage/templateStore";
import type { Language } from "../../text/language";
import { DETECTION_FAILED } from "../../text/placeTexts";
import { adoptDetection, deleteTemplate, finishTemplateSave, setDetecting } from "../actions/placementActions";
import { saveTemplateStored, templateName } from "../templates";
import type { WorkspaceModel } from "../useWorkspace";
import { detectRois, engineUnavailableMessage, prepareDetection } from "./autoDetection";

export interface Placement {
  autoDetect(): Promise<void>;
  /**
   * Saves the ROIs under the trimmed name, in the store first; false, saving nothing, when that name
   * is empty, the template is refused or the store does not keep it (the last two with a notice).
   */
  saveTemplate(typedName: string): boolean;
  deleteTemplate(name: string): void;
}

/** Resolves after the browser has painted the state set before the call. */
function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

export function usePlacement({ state, dispatch, latest }: WorkspaceModel, lang: Language): Placement {
  // Once a working image is shown and the engine is there, its grey raster for detection is put in
  // engine memory in a task of its own, so that a press on Auto Detect finds it ready.
  const { engine, pixels } = state;
  useEffect(() => {
    if (engine === null || pixels === null) return;
    const task = setTimeout(() => void prepareDetection(engine, pixels), 0);
    return () => clearTimeout(task);
  }, [engine, pixels]);

  const autoDetect = async () => {
    if (engine === null) {
      window.alert(engineUnavailableMessage(state.engineStatus, state.engineFailureReason, lang));
      return;
    }
    if (pixels === null) return;
    const settings = { sensitivity: state.sensitivity, thresholdMethod: state.thresholdMethod, enhanceFaint: state.enhanceFaint, margin: state.margin };
    dispatch(setDetecting, true);
    try {
      await Promise.all([afterNextPaint(), prepareDetection(engine, pixels)]);
      const { state: current } = latest();
      const usersPolarity = current.polarityDecidedBy === "user" ? current.polarity : null;
      dispatch(adoptDetection, detectRois(engine, pixels, settings, usersPolarity));
    } catch (error) {
      console.error("Auto detect failed:", error);
      window.alert(DETECTION_FAILED[lang]);
    } finally {
      dispatch(setDetecting, false);
    }
  };


  return {
    autoDetect,
    saveTemplate: (typedName) => {
      const name = templateName(typedName);
      if (name === "") return false;
      const { state: current, rois } = latest();
      const outcome = saveTemplateStored(current.templates, name, rois, current.defaultRadius, Date.now(), current.assay, writeStoredTemplates);
      dispatch(finishTemplateSave, outcome);
      return outcome.notice === null;
    },
    deleteTemplate: (name) => {
      dispatch(deleteTemplate, name);
      writeStoredTemplates(latest().state.templates);
    },
  };
}
