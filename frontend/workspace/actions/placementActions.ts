// Changes that place ROIs as a whole (detection, templates, grid generation) or prepare the grid:
// its counts, its two points and the guide lines.
import type { RoiTemplate } from "../../model/roi";
import {
  MAX_GRID_COLS,
  MAX_GRID_ROWS,
  generateGridRois,
  gridPointsSet,
  guideLinesAtThirds,
  typedGridCount,
} from "../placement/gridGeneration";
import type { DetectionOutcome } from "../placement/autoDetection";
import { withMembraneVerdict } from "../polarityDecision";
import { roisFromTemplate, withoutTemplate, type TemplateNotice } from "../templates";
import type { WorkspaceChange, WorkspaceSnapshot } from "../workspaceStore";
import type { GuideLines, WorkspaceMode } from "../workspaceState";

const isPointMode = (mode: WorkspaceMode) => mode === "grid-origin" || mode === "grid-end";

export function setDetecting(_: WorkspaceSnapshot, detecting: boolean): WorkspaceChange {
  return { state: { detecting } };
}

/**
 * The detected ROIs replace the list and the default radius becomes their common one. The polarity
 * detection used becomes the workspace's, unless the user set it for this image.
 */
export function adoptDetection({ state }: WorkspaceSnapshot, outcome: DetectionOutcome): WorkspaceChange {
  const decided = state.polarityDecidedBy === "user" ? state : withMembraneVerdict(state, outcome.polarity);
  const { polarity, polarityWeak, polarityDecidedBy } = decided;
  return {
    state: { polarity, polarityWeak, polarityDecidedBy, defaultRadius: outcome.radius ?? state.defaultRadius },
    rois: { list: outcome.rois, history: "reset" },
  };
}

/** The template's ROIs and default radius, and its assay settings when it has them. */
export function loadTemplate(_: WorkspaceSnapshot, template: RoiTemplate): WorkspaceChange {
  const assay = template.assay === undefined ? {} : { assay: template.assay };
  return { state: { defaultRadius: template.defaultRadius, ...assay }, rois: { list: roisFromTemplate(template), history: "reset" } };
}

/** The end of a save: the list, with the saved template when it was stored, and the notice when not. */
export function finishTemplateSave(_: WorkspaceSnapshot, outcome: { templates: RoiTemplate[]; notice: TemplateNotice | null }): WorkspaceChange {
  return { state: { templates: outcome.templates, templateNotice: outcome.notice } };
}

export function deleteTemplate({ state }: WorkspaceSnapshot, name: string): WorkspaceChange {
  return { state: { templates: withoutTemplate(state.templates, name) } };
}

/** The rows or columns field: the count its text gives. */
export function typeGridCount({ state }: WorkspaceSnapshot, key: "rows" | "cols", typed: string): WorkspaceChange {
  const count = typedGridCount(typed, key === "rows" ? MAX_GRID_ROWS : MAX_GRID_COLS);
  return { state: { gridConfig: { ...state.gridConfig, [key]: count }, gridSkipped: null } };
}

/** Set 2 Points: starts placing the two points with guide lines at the thirds, or stops placing them. */
export function toggleGridPoints({ state }: WorkspaceSnapshot): WorkspaceChange {
  if (isPointMode(state.mode)) return { state: { mode: "select" } };
  const image = state.imageData;
  if (image === null) return {};
  return {
    state: {
      gridConfig: { ...state.gridConfig, originX: null, originY: null, endX: null, endY: null },
      gridSkipped: null,
      guideLines: guideLinesAtThirds({ width: image.naturalWidth, height: image.naturalHeight }),
      mode: "grid-origin",
    },
  };
}

export function setGridOrigin({ state }: WorkspaceSnapshot, x: number, y: number): WorkspaceChange {
  return {
    state: { gridConfig: { ...state.gridConfig, originX: x, originY: y, endX: null, endY: null }, gridSkipped: null, mode: "grid-end" },
  };
}

export function setGridEnd({ state }: WorkspaceSnapshot, x: number, y: number): WorkspaceChange {
  return { state: { gridConfig: { ...state.gridConfig, endX: x, endY: y }, gridSkipped: null, guideLines: null, mode: "select" } };
}

export function moveGuideLines(_: WorkspaceSnapshot, guideLines: GuideLines): WorkspaceChange {
  return { state: { guideLines } };
}

/** Apply Points: the guide intersections, rounded, become the two points. */
export function applyGuidePoints({ state }: WorkspaceSnapshot): WorkspaceChange {
  const lines = state.guideLines;
  if (lines === null) return {};
  return {
    state: {
      gridConfig: {
        ...state.gridConfig,
        originX: Math.round(lines.v1),
        originY: Math.round(lines.h1),
        endX: Math.round(lines.v2),
        endY: Math.round(lines.h2),
      },
      gridSkipped: null,
      guideLines: null,
      mode: "select",
    },
  };
}

/** Generate Grid: the lettered grid between the two points replaces the list; what it left out is kept. */
export function generateGrid({ state }: WorkspaceSnapshot): WorkspaceChange {
  const config = state.gridConfig;
  if (!gridPointsSet(config)) return {};
  const image = state.imageData && { width: state.imageData.naturalWidth, height: state.imageData.naturalHeight };
  const { rois, skipped } = generateGridRois(config, image, state.margin, state.defaultRadius);
  return { state: { gridSkipped: skipped }, rois: { list: rois, history: "reset" } };
}
