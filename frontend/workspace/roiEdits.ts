// Changes of the ROI list. Lists are values: every change builds a new list, and a new record for
// the ROI it changes.
import type { Roi } from "../model/roi";

/** The list with one new sample ROI at (cx, cy), numbered one above the largest id (1 for an empty list). */
export function withAddedRoi(list: readonly Roi[], cx: number, cy: number, radius: number): { list: Roi[]; roi: Roi } {
  const id = list.reduce((largest, roi) => Math.max(largest, roi.id), 0) + 1;
  const roi: Roi = { id, cx, cy, radius, type: "sample" };
  return { list: [...list, roi], roi };
}

export function withoutRoi(list: readonly Roi[], id: number): Roi[] {
  return list.filter((roi) => roi.id !== id);
}

/** The list with the ROI of `id` replaced by `change` of it; the same list when no ROI has that id. */
export function withRoiChanged(list: readonly Roi[], id: number, change: (roi: Roi) => Partial<Roi>): Roi[] {
  return list.map((roi) => (roi.id === id ? { ...roi, ...change(roi) } : roi));
}

const MIN_WHEEL_RADIUS = 5;
const WHEEL_RADIUS_STEP = 2;

/** One wheel step: a positive vertical delta shrinks by 2 pixels, any other grows by 2; never below 5. */
export function radiusAfterWheel(radius: number, deltaY: number): number {
  return Math.max(MIN_WHEEL_RADIUS, radius + (deltaY > 0 ? -WHEEL_RADIUS_STEP : WHEEL_RADIUS_STEP));
}

export function toggledType(type: Roi["type"]): Roi["type"] {
  return type === "sample" ? "standard" : "sample";
}
