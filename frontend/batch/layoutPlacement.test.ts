import { describe, expect, it } from "vitest";
import type { Roi } from "../model/roi";
import { draggedOffset, NO_OFFSET, nudgedOffset, placedLayout, reanchoredOffset, type LayoutOffset, type Point } from "./layoutPlacement";

const LAYOUT: Roi[] = [
  { id: 4, cx: 30.5, cy: 40, radius: 12, type: "sample", label: "A1" },
  { id: 7, cx: 90, cy: 40.25, radius: 12, type: "standard", label: "A2" },
  { id: 9, cx: 60, cy: 100, radius: 8, type: "sample" },
];

describe("the layout on one batch image", () => {
  it("moves every ROI by the offset and keeps every other field", () => {
    expect(placedLayout(LAYOUT, { dx: -5, dy: 2.5 })).toEqual([
      { id: 4, cx: 25.5, cy: 42.5, radius: 12, type: "sample", label: "A1" },
      { id: 7, cx: 85, cy: 42.75, radius: 12, type: "standard", label: "A2" },
      { id: 9, cx: 55, cy: 102.5, radius: 8, type: "sample" },
    ]);
    expect(placedLayout(LAYOUT, NO_OFFSET)).toEqual(LAYOUT);
  });

  it.each<[string, LayoutOffset, Point, Point, LayoutOffset]>([
    ["from no offset", NO_OFFSET, { x: 10, y: 10 }, { x: 14, y: 7 }, { dx: 4, dy: -3 }],
    ["adding to an earlier move", { dx: 4, dy: -3 }, { x: 50, y: 50 }, { x: 49.5, y: 52 }, { dx: 3.5, dy: -1 }],
    ["back to where it started", { dx: 2, dy: 2 }, { x: 5, y: 5 }, { x: 5, y: 5 }, { dx: 2, dy: 2 }],
  ])("a drag moves the layout by the pointer's travel, %s", (_, start, from, to, expected) => {
    expect(draggedOffset(start, from, to)).toEqual(expected);
  });

  it.each<[string, boolean, LayoutOffset | null]>([
    ["ArrowLeft", false, { dx: 2, dy: 5 }],
    ["ArrowRight", false, { dx: 4, dy: 5 }],
    ["ArrowUp", false, { dx: 3, dy: 4 }],
    ["ArrowDown", false, { dx: 3, dy: 6 }],
    ["ArrowLeft", true, { dx: -7, dy: 5 }],
    ["ArrowDown", true, { dx: 3, dy: 15 }],
    ["Enter", false, null],
    ["a", true, null],
  ])("%s (Shift %s) nudges the layout to %o", (key, large, expected) => {
    expect(nudgedOffset({ dx: 3, dy: 5 }, key, large)).toEqual(expected);
  });

  it.each<[string, readonly Roi[], LayoutOffset, Point, LayoutOffset]>([
    ["puts the first ROI's centre on the click", LAYOUT, NO_OFFSET, { x: 40, y: 50 }, { dx: 9.5, dy: 10 }],
    ["whatever the earlier offset", LAYOUT, { dx: -20, dy: 8 }, { x: 30.5, y: 40 }, { dx: 0, dy: 0 }],
    ["leaves an empty layout where it is", [], { dx: 1, dy: 2 }, { x: 40, y: 50 }, { dx: 1, dy: 2 }],
  ])("re-anchoring %s", (_, layout, offset, point, expected) => {
    expect(reanchoredOffset(layout, offset, point)).toEqual(expected);
    const first = placedLayout(layout, reanchoredOffset(layout, offset, point))[0];
    if (first) expect([first.cx, first.cy]).toEqual([point.x, point.y]);
  });
});
