// Where the ROI layout sits on one image of a batch: the layout itself never changes, each image
// holds only the offset by which its copy of the layout is moved.
import type { Roi } from "../model/roi";

/** How far the layout is moved on one image, in that image's pixels. */
export interface LayoutOffset {
  dx: number;
  dy: number;
}

export interface Point {
  x: number;
  y: number;
}

export const NO_OFFSET: LayoutOffset = { dx: 0, dy: 0 };

/** Image pixels one arrow key moves the layout; ten times as far with Shift held. */
const NUDGE_STEP = 1;
const LARGE_NUDGE_STEP = 10;

const ARROWS: Record<string, Point> = {
  ArrowLeft: { x: -1, y: 0 },
  ArrowRight: { x: 1, y: 0 },
  ArrowUp: { x: 0, y: -1 },
  ArrowDown: { x: 0, y: 1 },
};

/** The layout moved by `offset`; every other field of each ROI as it is. */
export function placedLayout(layout: readonly Roi[], { dx, dy }: LayoutOffset): Roi[] {
  return layout.map((roi) => ({ ...roi, cx: roi.cx + dx, cy: roi.cy + dy }));
}

/** The offset after dragging the layout from image point `from` to `to`. */
export function draggedOffset(start: LayoutOffset, from: Point, to: Point): LayoutOffset {
  return { dx: start.dx + (to.x - from.x), dy: start.dy + (to.y - from.y) };
}

/** The offset after pressing `key`; null for a key that is not an arrow. */
export function nudgedOffset(offset: LayoutOffset, key: string, large: boolean): LayoutOffset | null {
  const arrow = ARROWS[key];
  if (arrow === undefined) return null;
  const step = large ? LARGE_NUDGE_STEP : NUDGE_STEP;
  return { dx: offset.dx + arrow.x * step, dy: offset.dy + arrow.y * step };
}

/** The offset that puts the layout's first ROI centred on `point`; an empty layout stays where it is. */
export function reanchoredOffset(layout: readonly Roi[], offset: LayoutOffset, point: Point): LayoutOffset {
  const first = layout[0];
  if (first === undefined) return offset;
  return { dx: point.x - first.cx, dy: point.y - first.cy };
}
