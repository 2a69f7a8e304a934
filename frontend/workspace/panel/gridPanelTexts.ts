// The texts of the grid panel that are put together from the grid's state.
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import { gridSpacing } from "../gridLayout";
import { gridPointsSet, type GridSkips } from "../placement/gridGeneration";
import { GRID_SKIPPED } from "../../text/placeTexts";
import type { GridConfig, WorkspaceMode } from "../workspaceState";

/** What the grid points stand at: which point to click next, or the points set; empty otherwise. */
export function gridStatusText(mode: WorkspaceMode, config: GridConfig, lang: Language): string {
  if (mode === "grid-origin") return config.originX === null ? text("tool", lang, "gridPointsHint") : "";
  if (mode === "grid-end") return text("tool", lang, "gridPoint2Hint");
  if (config.originX === null || config.originY === null) return "";
  const origin = `${text("tool", lang, "gridOriginSet")}(${config.originX},${config.originY})`;
  if (config.endX === null || config.endY === null) return origin;
  return `${origin} → ${text("tool", lang, "gridEndSet")}(${config.endX},${config.endY})`;
}

/** The rounded column and row spacing, shown once both points are set for at least two rows and columns. */
export function gridSpacingText(config: GridConfig, lang: Language): string | null {
  if (!gridPointsSet(config) || config.rows <= 1 || config.cols <= 1) return null;
  const { dx, dy } = gridSpacing(config);
  return `${text("tool", lang, "gridSpacing")}: ${Math.round(dx)}×${Math.round(dy)} px`;
}

/** What the last Generate Grid left out, and why; null when it left out nothing. */
export function gridSkippedText(skipped: GridSkips | null, lang: Language): string | null {
  if (skipped === null || skipped.marginBand + skipped.outsideImage === 0) return null;
  return GRID_SKIPPED[lang](skipped);
}

export function generateGridText({ rows, cols }: GridConfig, lang: Language): string {
  return `${text("tool", lang, "gridGenerate")} (${rows}×${cols} = ${rows * cols} ROIs)`;
}
