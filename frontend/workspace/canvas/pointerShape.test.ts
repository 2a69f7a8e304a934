import { describe, expect, it } from "vitest";
import { pointerShape } from "./pointerShape";

describe("the pointer's shape over the canvas", () => {
  it.each([
    ["select", "guide", "h2", "ns-resize"],
    ["grid-origin", "guide", "v1", "ew-resize"],
    ["crop", "crop", null, "crosshair"],
    ["add", null, null, "crosshair"],
    ["add", "roi", null, "crosshair"],
    ["delete", null, null, "not-allowed"],
    ["crop", null, null, "crosshair"],
    ["grid-end", null, null, "crosshair"],
    ["select", "roi", null, "grabbing"],
    ["select", null, null, "grab"],
  ] as const)("mode %s, drag %s %s: %s", (mode, drag, guide, expected) => {
    expect(pointerShape(mode, drag, guide)).toBe(expected);
  });
});
