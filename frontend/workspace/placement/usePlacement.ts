// The placement operations that reach beyond the workspace state: auto-detection through the engine
// (with its messages) and the templates kept in the persistent store. Their changes are the
// placement actions.
import { useEffect, useMemo } from "react";
import { flushSync } from "react-dom";
import { keptInEngine, nextTask, type AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import type { GrayImage } from "../../engine-adapter/types";
import { onWorkingImageSize, type WorkingPixels } from "../intake/imageServices";
import { writeStoredTemplates } from "../../storage/templateStore";
import type { Language } from "../../text/language";
import { DETECTION_FAILED } from "../../text/placeTexts";
import { adoptDetection, deleteTemplate, finishTemplateSave, setDetecting } from "../actions/placementActions";
import { saveTemplateStored, templateName } from "../templates";
import type { WorkspaceModel } from "../useWorkspace";
import { detectionRasterArrived, detectRois, engineUnavailableMessage, prepareDetection, DETECTION_WORKING_BYTES_PER_PIXEL } from "./autoDetection";

export interface Placement {
  autoDetect(): Promise<void>;
  /**
   * Saves the ROIs under the trimmed name, in the store first; false, saving nothing, when that name
   * is empty, the template is refused or the store does not keep it (the last two with a notice).
   */
  saveTemplate(typedName: string): boolean;
  deleteTemplate(name: string): void;
}

/**
 * The rasters of an image and detection's working memory put in engine memory, a few milliseconds
 * per task: the measured raster first, which comes with the image and which every measurement reads,
 * then the detection raster, which the image worker sends once the image is shown.
 */
async function prepareEngineMemory(engine: AnalysisEngine, pixels: WorkingPixels, grayImage: GrayImage | null): Promise<void> {
  try {
    if (grayImage !== null) await engine.keepGradually(keptInEngine(grayImage.gray), nextTask);
  } catch {
    // An operation that finds no memory reports it when it is asked for.
  }
  await prepareDetection(engine, pixels);
  try {
    await engine.prepareWorkingMemory(DETECTION_WORKING_BYTES_PER_PIXEL * pixels.width * pixels.height, nextTask);
  } catch {
    // As above.
  }
}

/** The placement operations in a view: the same object until the state or the language changes. */
export function usePlacement({ state, dispatch, latest }: Pick<WorkspaceModel, "state" | "dispatch" | "latest">, lang: Language): Placement {
  // Once a working image is shown and the engine is there, its grey rasters for detection and for
  // measuring are put in engine memory, and the working memory detection needs is touched, a few
  // milliseconds per task, so that the first press on Auto Detect and the first measurement find them
  // ready.
  const { engine, pixels, grayImage } = state;
  useEffect(() => {
    if (engine === null || pixels === null) return;
    const task = setTimeout(() => void prepareEngineMemory(engine, pixels, grayImage), 0);
    return () => clearTimeout(task);
  }, [engine, pixels, grayImage]);
  // Sooner still, as soon as the image worker knows a coming image's size, as much engine memory as
  // those rasters and detection will take is touched, while the interface waits for the image anyway.
  useEffect(() => {
    if (engine === null) return;
    return onWorkingImageSize(({ width, height, bytesPerLevel }) => {
      const bytes = (bytesPerLevel + 1 + DETECTION_WORKING_BYTES_PER_PIXEL) * width * height;
      engine.prepareMemoryAhead(bytes, nextTask).catch(() => {
        // An operation that finds no memory reports it.
      });
    });
  }, [engine]);

  return useMemo(() => placementOperations({ state, dispatch, latest }, lang), [state, dispatch, latest, lang]);
}

/** The placement operations on the workspace as it stands. */
function placementOperations({ state, dispatch, latest }: Pick<WorkspaceModel, "state" | "dispatch" | "latest">, lang: Language): Placement {
  const { engine, pixels } = state;

  const autoDetect = async () => {
    if (engine === null) {
      window.alert(engineUnavailableMessage(state.engineStatus, state.engineFailureReason, lang));
      return;
    }
    if (pixels === null) return;
    const settings = { sensitivity: state.sensitivity, thresholdMethod: state.thresholdMethod, enhanceFaint: state.enhanceFaint, margin: state.margin };
    // The button shows "detecting" in the page before detection runs, but neither a frame nor the tasks
    // queued meanwhile (background preparation) are waited for: on the largest image detection takes
    // a fraction of a second, and the ROIs it finds answer the press sooner.
    flushSync(() => dispatch(setDetecting, true));
    try {
      await detectionRasterArrived(engine, pixels);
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
