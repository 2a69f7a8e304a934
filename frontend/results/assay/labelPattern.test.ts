import { describe, expect, it } from "vitest";
import { roi } from "../results.fixture";
import { gridLines, idsMatching, labelMatches } from "./labelPattern";

describe("choosing ROIs by label", () => {
  it.each<[string, string, boolean]>([
    ["A1", "A", true],
    ["A12", "A", true],
    ["AB1", "A", false],
    ["b3", "B", true],
    ["B3", "3", true],
    ["B03", "3", true],
    ["B13", "3", false],
    ["C3", "03", true],
    ["B3", "B*", true],
    ["AB3", "*B3", true],
    ["B3", "*1", false],
    ["ctrl-1", "ctrl*", true],
    ["ctrl-1", "CTRL-1", true],
    ["c.1", "c?1", false],
    ["A1", "", false],
    ["A1", "  a ", true],
  ])("%s against %s: %s", (label, pattern, matches) => {
    expect(labelMatches(label, pattern)).toBe(matches);
  });

  it("picks the labelled ROIs that match, and splits a grid into rows and columns", () => {
    const rois = [roi(1, { label: "A1" }), roi(2, { label: "A2" }), roi(3), roi(4, { label: "B1" }), roi(5, { label: "B2" }), roi(6, { label: "x" })];
    expect(idsMatching(rois, "A")).toEqual([1, 2]);
    expect(idsMatching(rois, "*")).toEqual([1, 2, 4, 5, 6]);
    expect([...gridLines(rois, "row")]).toEqual([["A", [1, 2]], ["B", [4, 5]]]);
    expect([...gridLines(rois, "column")]).toEqual([["1", [1, 4]], ["2", [2, 5]]]);
  });
});
