import { describe, expect, it } from "vitest";
import type { Roi } from "../../model/roi";
import { singleChangedIndex } from "./imageLayerPainter";

const roi = (id: number): Roi => ({ id, cx: id, cy: id, radius: 5, type: "sample" });

describe("the one moving ROI between two drawn lists", () => {
  const list = [roi(1), roi(2), roi(3)];

  it.each<[string, Roi[], number | null]>([
    ["one record replaced", [list[0]!, { ...list[1]!, cx: 9 }, list[2]!], 1],
    ["the same list", list, null],
    ["equal records that are new objects count as changed", [roi(1), roi(2), roi(3)], null],
    ["two records replaced", [roi(1), { ...list[1]! }, list[2]!], null],
    ["a record fewer", [list[0]!, list[1]!], null],
    ["a record more", [...list, roi(4)], null],
  ])("%s", (_, next, expected) => {
    expect(singleChangedIndex(list, next)).toBe(expected);
  });
});
