// The grid spanned between its two points: the guide lines that help to place them, the counts
// typed for it and the ROIs it lays out.
import { gridSpacing } from "../gridLayout";
import type { Roi } from "../../model/roi";
import type { GridConfig, GuideLines } from "../workspaceState";
import { inMarginBand, type ImageSize } from "./marginBand";

export const MAX_GRID_ROWS = 26;
export const MAX_GRID_COLS = 50;

export type PlacedGrid = GridConfig & { originX: number; originY: number; endX: number; endY: number };

export function gridPointsSet(config: GridConfig): config is PlacedGrid {
  return config.originX !== null && config.originY !== null && config.endX !== null && config.endY !== null;
}

/** A typed row or column count as a whole number limited to 1 … `max`; text without a number gives 1. */
export function typedGridCount(typed: string, max: number): number {
  const count = parseInt(typed, 10);
  return Number.isNaN(count) ? 1 : Math.min(max, Math.max(1, count));
}

/** Two horizontal and two vertical lines at the thirds of the image. */
export function guideLinesAtThirds({ width, height }: ImageSize): GuideLines {
  return {
    h1: Math.round(height / 3),
    h2: Math.round((2 * height) / 3),
    v1: Math.round(width / 3),
    v2: Math.round((2 * width) / 3),
  };
}

/** "A" for row 0 up to "Z" for row 25, followed by the column counted from 1. */
export function gridLabel(row: number, col: number): string {
  return `${String.fromCharCode(65 + row)}${col + 1}`;
}

/** How many nodes of a generated grid were left out, and why; a node outside the image counts there only. */
export interface GridSkips {
  nodes: number;
  marginBand: number;
  outsideImage: number;
}

/**
 * The grid's ROIs row by row, numbered 1, 2, … without gaps. Nodes outside the image or in the
 * margin band are left out, with their labels, and counted; without an image only the margin band
 * is unbounded.
 */
export function generateGridRois(
  config: PlacedGrid,
  image: ImageSize | null,
  margin: number,
  radius: number,
): { rois: Roi[]; skipped: GridSkips } {
  const { dx, dy } = gridSpacing(config);
  const bounds = image ?? { width: Infinity, height: Infinity };
  const rois: Roi[] = [];
  const skipped = { nodes: config.rows * config.cols, marginBand: 0, outsideImage: 0 };
  for (let row = 0; row < config.rows; row++) {
    for (let col = 0; col < config.cols; col++) {
      const x = config.originX + col * dx;
      const y = config.originY + row * dy;
      if (x < 0 || y < 0 || x >= bounds.width || y >= bounds.height) skipped.outsideImage++;
      else if (image !== null && inMarginBand(x, y, image, margin)) skipped.marginBand++;
      else rois.push({ id: rois.length + 1, cx: x, cy: y, radius, type: "sample", label: gridLabel(row, col) });
    }
  }
  return { rois, skipped };
}
