import { describe, expect, it } from "vitest";
import {
  diagnosticsLine,
  labelMap,
  rowAccessibleName,
  rowTypes,
  saturationTooltip,
  spacerWidth,
  topSignalList,
} from "./resultRows";
import { resultRecord, roi } from "./results.fixture";

describe("what the table derives from results and ROIs", () => {
  it("maps the ids of labelled ROIs to their labels, leaving out empty labels", () => {
    const labels = labelMap([roi(1, { label: "A1" }), roi(2), roi(3, { label: "" }), roi(4, { label: "A2" })]);
    expect([...labels]).toEqual([
      [1, "A1"],
      [4, "A2"],
    ]);
  });

  it("types each row after the ROI with its id; a row without an ROI keeps the engine's type", () => {
    const results = [resultRecord(3), resultRecord(1), resultRecord(9)];
    expect(rowTypes(results, [roi(1), roi(3, { type: "standard" })])).toEqual(["standard", "sample", "sample"]);
  });

  it.each([
    [false, "grayscale", 5],
    [true, "grayscale", 6],
    [false, "od", 6],
    [true, "od", 7],
  ] as const)("spans the technical spacer over the leading columns (labels %s, %s): %i", (labels, mode, width) => {
    expect(spacerWidth(labels, mode)).toBe(width);
  });

  it("names rows Sample or Standard ROI and the id", () => {
    expect(rowAccessibleName("sample", 12)).toBe("Sample ROI 12");
    expect(rowAccessibleName("standard", 3)).toBe("Standard ROI 3");
  });

  it("writes the saturation tooltip in both languages", () => {
    expect(saturationTooltip(12.5, "en")).toBe("12.5% saturated");
    expect(saturationTooltip(12.5, "zh-TW")).toBe("12.5% 已飽和");
    expect(saturationTooltip(33.33333, "en")).toBe("33.33% saturated");
  });
});

describe("the top list of the diagnostics line", () => {
  const signals = (...values: number[]) => values.map((corrected, index) => resultRecord(index + 1, { corrected }));

  it("takes the three strongest samples, ties in results order", () => {
    const results = signals(10, 40, 40, 5);
    expect(topSignalList(results, rowTypes(results, []), new Map())).toBe("#2, #3, #1");
  });

  it("leaves standards out and writes labels where there are some", () => {
    const results = signals(10, 40, 40, 5, 7);
    const rois = [roi(1, { label: "A1" }), roi(2, { type: "standard" }), roi(3), roi(4), roi(5, { label: "B1" })];
    expect(topSignalList(results, rowTypes(results, rois), labelMap(rois))).toBe("#3, A1, B1");
  });

  it("is empty when every row is a standard", () => {
    const results = signals(10);
    expect(topSignalList(results, ["standard"], new Map())).toBe("");
  });

  it.each([
    [
      "en",
      "#2, #3",
      "Signal note. Highest-signal ROIs: #2, #3. If they align with visible dark or light dots, treat them as true signal; otherwise check ROI placement, debris, or grid anchoring.",
    ],
    [
      "zh-TW",
      "A1",
      "Signal note. 目前訊號最高的 ROI：A1。若這些 ROI 對準可見深色或亮色斑點，應判讀為真實訊號；若沒有對準，請檢查 ROI 位置、沾污或格線兩點定位。",
    ],
    ["en", "", "Signal note."],
  ] as const)("writes the diagnostics line in %s with the top list %j", (lang, topList, line) => {
    expect(diagnosticsLine("Signal note.", topList, lang)).toBe(line);
  });
});
