import { describe, expect, it } from "vitest";
import type { Roi } from "../model/roi";
import { radiusAfterWheel, toggledType, withAddedRoi, withoutRoi, withRoiChanged } from "./roiEdits";

const roi = (id: number): Roi => ({ id, cx: id, cy: id, radius: 10, type: "sample" });

describe("ROI list edits", () => {
  it("numbers an added ROI one above the largest id, 1 in an empty list", () => {
    expect(withAddedRoi([roi(1), roi(2), roi(7)], 5.5, 6.25, 20).roi).toEqual({ id: 8, cx: 5.5, cy: 6.25, radius: 20, type: "sample" });
    expect(withAddedRoi([roi(7), roi(2)], 0, 0, 20).list.map((r) => r.id)).toEqual([7, 2, 8]);
    expect(withAddedRoi([], 0, 0, 20).roi.id).toBe(1);
  });

  it("builds new lists and records, leaving the old ones as they were", () => {
    const list = [roi(1), roi(2)];
    const moved = withRoiChanged(list, 2, (r) => ({ cx: r.cx + 5 }));
    expect(moved[1]).toEqual({ ...roi(2), cx: 7 });
    expect(moved[0]).toBe(list[0]);
    expect(list[1]).toEqual(roi(2));
    expect(withoutRoi(list, 1)).toEqual([roi(2)]);
    expect(list).toHaveLength(2);
  });

  it.each([
    [6, 1, 5],
    [5, 1, 5],
    [99, -1, 101],
    [99, 0, 101],
    [300, -120, 302],
  ])("a wheel step on radius %s with delta %s gives %s", (radius, deltaY, expected) => {
    expect(radiusAfterWheel(radius, deltaY)).toBe(expected);
  });

  it("toggles the type both ways", () => {
    expect([toggledType("sample"), toggledType("standard")]).toEqual(["standard", "sample"]);
  });
});
