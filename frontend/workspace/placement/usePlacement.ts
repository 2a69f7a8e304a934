// The workspace operations that place ROIs or change them as a whole: auto-detection, the ROI size
// and Apply All, templates, the grid points with their guide lines, grid generation and Reset.
import type { RefObject } from "react";
import type { Language } from "../../text/language";
import type { ImageCanvasHandle } from "../canvas/ImageCanvas";
import { withRoiChanged } from "../roiEdits";
import { roisFromTemplate, templateName, withSavedTemplate, withoutTemplate, writeStoredTemplates, type RoiTemplate } from "../templates";
import type { WorkspaceModel } from "../useWorkspace";
import type { WorkspaceState } from "../workspaceState";
import { DETECTION_FAILED, detectRois, engineUnavailableMessage } from "./autoDetection";
import { MAX_GRID_COLS, MAX_GRID_ROWS, generateGridRois, gridPointsSet, guideLinesAtThirds, typedGridCount } from "./gridGeneration";

export interface Placement {
  autoDetect(): Promise<void>;
  /** The ROI-size slider: the selected ROI's radius (one undo step), or the default radius. */
  setRoiSize(radius: number): void;
  applyToAll(): void;
  /** Saves the ROIs under the trimmed name; false, saving nothing, when that name is empty. */
  saveTemplate(typedName: string): boolean;
  loadTemplate(template: RoiTemplate): void;
  deleteTemplate(name: string): void;
  setGridRows(typed: string): void;
  setGridCols(typed: string): void;
  /** Set 2 Points: starts placing the two points, or stops when already placing them. */
  toggleGridPoints(): void;
  setGridOrigin(x: number, y: number): void;
  setGridEnd(x: number, y: number): void;
  /** Apply Points: the guide intersections become the two points. */
  applyGuidePoints(): void;
  generateGrid(): void;
  clearRois(): void;
}

/** Resolves after the browser has painted the state set before the call. */
function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

const isPointMode = (mode: WorkspaceState["mode"]) => mode === "grid-origin" || mode === "grid-end";

export function usePlacement(
  { state, setState, rois, selectedRoiRadius }: WorkspaceModel,
  canvas: RefObject<ImageCanvasHandle | null>,
  lang: Language,
): Placement {
  const update = (change: Partial<WorkspaceState> | ((current: WorkspaceState) => Partial<WorkspaceState>)) =>
    setState((current) => ({ ...current, ...(typeof change === "function" ? change(current) : change) }));

  const autoDetect = async () => {
    const { engine } = state;
    if (engine === null) {
      window.alert(engineUnavailableMessage(state.engineStatus, state.engineFailureReason, lang));
      return;
    }
    if (canvas.current?.getImageSize() == null) return;
    const settings = { sensitivity: state.sensitivity, thresholdMethod: state.thresholdMethod, enhanceFaint: state.enhanceFaint, margin: state.margin };
    update({ detecting: true });
    try {
      await afterNextPaint();
      const pixels = canvas.current?.getRgbaData();
      if (pixels == null) return;
      const outcome = detectRois(engine, pixels, settings);
      rois.reset(outcome.rois);
      update((current) => ({ polarity: outcome.polarity, defaultRadius: outcome.radius ?? current.defaultRadius }));
    } catch (error) {
      console.error("Auto detect failed:", error);
      window.alert(DETECTION_FAILED[lang]);
    } finally {
      update({ detecting: false });
    }
  };

  const setRoiSize = (radius: number) => {
    const selected = rois.value.find((roi) => roi.id === state.selectedRoiId);
    if (selected) rois.set(withRoiChanged(rois.value, selected.id, () => ({ radius })));
    else update({ defaultRadius: radius });
  };

  const applyToAll = () => {
    const radius = selectedRoiRadius ?? state.defaultRadius;
    rois.set(rois.value.map((roi) => ({ ...roi, radius })));
  };

  const keepTemplates = (templates: RoiTemplate[]) => {
    writeStoredTemplates(templates);
    update({ templates });
  };

  const saveTemplate = (typedName: string) => {
    const name = templateName(typedName);
    if (name === "") return false;
    keepTemplates(withSavedTemplate(state.templates, name, rois.value, state.defaultRadius, Date.now()));
    return true;
  };

  const loadTemplate = (template: RoiTemplate) => {
    rois.reset(roisFromTemplate(template));
    update({ defaultRadius: template.defaultRadius });
  };

  const setGridCount = (key: "rows" | "cols", count: number) =>
    update((current) => ({ gridConfig: { ...current.gridConfig, [key]: count } }));

  const toggleGridPoints = () => {
    if (isPointMode(state.mode)) return update({ mode: "select" });
    const image = state.imageData;
    if (image === null) return;
    update((current) => ({
      gridConfig: { ...current.gridConfig, originX: null, originY: null, endX: null, endY: null },
      guideLines: guideLinesAtThirds({ width: image.naturalWidth, height: image.naturalHeight }),
      mode: "grid-origin",
    }));
  };

  const applyGuidePoints = () => {
    const lines = state.guideLines;
    if (lines === null) return;
    update((current) => ({
      gridConfig: {
        ...current.gridConfig,
        originX: Math.round(lines.v1),
        originY: Math.round(lines.h1),
        endX: Math.round(lines.v2),
        endY: Math.round(lines.h2),
      },
      guideLines: null,
      mode: "select",
    }));
  };

  const generateGrid = () => {
    const config = state.gridConfig;
    if (!gridPointsSet(config)) return;
    const image = state.imageData && { width: state.imageData.naturalWidth, height: state.imageData.naturalHeight };
    rois.reset(generateGridRois(config, image, state.margin, state.defaultRadius));
  };

  return {
    autoDetect,
    setRoiSize,
    applyToAll,
    saveTemplate,
    loadTemplate,
    deleteTemplate: (name) => keepTemplates(withoutTemplate(state.templates, name)),
    setGridRows: (typed) => setGridCount("rows", typedGridCount(typed, MAX_GRID_ROWS)),
    setGridCols: (typed) => setGridCount("cols", typedGridCount(typed, MAX_GRID_COLS)),
    toggleGridPoints,
    setGridOrigin: (x, y) =>
      update((current) => ({
        gridConfig: { ...current.gridConfig, originX: x, originY: y, endX: null, endY: null },
        mode: "grid-end",
      })),
    setGridEnd: (x, y) =>
      update((current) => ({ gridConfig: { ...current.gridConfig, endX: x, endY: y }, guideLines: null, mode: "select" })),
    applyGuidePoints,
    generateGrid,
    clearRois: () => rois.reset([]),
  };
}
