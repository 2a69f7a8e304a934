// The canvas's arithmetic: scale and display size, view-to-image mapping with the inverse of the
// rotation preview, and the hit tests of ROIs, guide lines and grid points.
import type { Roi } from "../../model/roi";
import type { GuideLines } from "../workspaceState";

export interface Point {
  x: number;
  y: number;
}

export interface DisplaySize {
  width: number;
  height: number;
}

/** View pixels per image pixel: the image fits the container's width, then the zoom applies. */
export function displayScale(containerWidth: number, imageWidth: number, zoom: number): number {
  return Math.min(1, containerWidth / imageWidth) * zoom;
}

export function displaySize(imageWidth: number, imageHeight: number, scale: number): DisplaySize {
  return { width: Math.round(imageWidth * scale), height: Math.round(imageHeight * scale) };
}

/** Image coordinates of a view point, ignoring the rotation preview. */
export function plainImagePoint(view: Point, scale: number): Point {
  return { x: view.x / scale, y: view.y / scale };
}

/**
 * The image point shown under a plain image point while the image layer is turned by `rotationDeg`
 * about the display's centre: the inverse of the preview turn.
 */
export function previewCorrectedPoint(plain: Point, rotationDeg: number, display: DisplaySize, scale: number): Point {
  if (rotationDeg === 0) return plain;
  const theta = (rotationDeg * Math.PI) / 180;
  const x0 = display.width / (2 * scale);
  const y0 = display.height / (2 * scale);
  const dx = plain.x - x0;
  const dy = plain.y - y0;
  return {
    x: dx * Math.cos(theta) + dy * Math.sin(theta) + x0,
    y: -dx * Math.sin(theta) + dy * Math.cos(theta) + y0,
  };
}

/** The last ROI in list order whose circle holds the point, edge included. */
export function roiAt(rois: readonly Roi[], point: Point): Roi | null {
  for (let index = rois.length - 1; index >= 0; index--) {
    const roi = rois[index] as Roi;
    if ((point.x - roi.cx) ** 2 + (point.y - roi.cy) ** 2 <= roi.radius ** 2) return roi;
  }
  return null;
}

export type GuideKey = keyof GuideLines;

const GUIDE_TOLERANCE_VIEW_PX = 8;
const SNAP_DISTANCE_VIEW_PX = 20;

/** The first guide line of h1, h2, v1, v2 within 8 view pixels of a plain image point. */
export function guideLineAt(lines: GuideLines, point: Point, scale: number): GuideKey | null {
  const tolerance = GUIDE_TOLERANCE_VIEW_PX / scale;
  if (Math.abs(point.y - lines.h1) < tolerance) return "h1";
  if (Math.abs(point.y - lines.h2) < tolerance) return "h2";
  if (Math.abs(point.x - lines.v1) < tolerance) return "v1";
  if (Math.abs(point.x - lines.v2) < tolerance) return "v2";
  return null;
}

/**
 * The grid point a press sets: the nearer guide intersection when one lies less than 20 view pixels
 * away (unless Alt is held), otherwise the pressed point; rounded to whole pixels either way.
 */
export function gridPointFrom(point: Point, lines: GuideLines | null, altHeld: boolean, scale: number): Point {
  let target = point;
  if (lines !== null && !altHeld) {
    let nearest = SNAP_DISTANCE_VIEW_PX / scale;
    for (const corner of [
      { x: lines.v1, y: lines.h1 },
      { x: lines.v2, y: lines.h2 },
    ]) {
      const distance = Math.hypot(corner.x - point.x, corner.y - point.y);
      if (distance < nearest) {
        nearest = distance;
        target = corner;
      }
    }
  }
  return { x: Math.round(target.x), y: Math.round(target.y) };
}
