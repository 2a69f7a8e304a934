import { describe, expect, it } from "vitest";
import type { Roi } from "../model/roi";
import { csvText } from "../results/csvExport";
import { measuredDot, resultRecord } from "../results/results.fixture";
import { labelMap, rowTypes } from "../results/resultRows";
import { batchCsvHeader, batchCsvRows, batchCsvText, imageNameField, type BatchCsvImage } from "./batchCsv";

const LAYOUT: Roi[] = [
  { id: 1, cx: 50, cy: 50, radius: 10, type: "sample", label: "A1" },
  { id: 2, cx: 80.25, cy: 50, radius: 10, type: "standard", label: "A2" },
];
const UNLABELLED: Roi[] = LAYOUT.map(({ label: _, ...roi }) => roi);

function image(rois: Roi[], pixelCounts = [317, 316]): BatchCsvImage {
  return {
    rois,
    results: [measuredDot(), resultRecord(2, { mean: 150, corrected: 50, relativePercent: 50, od: 0.2 })],
    pixelCounts,
  };
}

describe("the combined CSV", () => {
  it.each([
    ["grayscale with labels", LAYOUT, "grayscale", "Image,ROI,Label,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,RawIntDen,CTCF,Saturated%,CenterX,CenterY,Radius,Pixels"],
    ["od without labels", UNLABELLED, "od", "Image,ROI,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,OD,RawIntDen,CTCF,Saturated%,CenterX,CenterY,Radius,Pixels"],
  ] as const)("heads the single-image columns (%s) with Image and ends them with the circle and its pixels", (_, layout, mode, header) => {
    expect(batchCsvHeader(layout, mode)).toBe(header);
    expect(batchCsvText(header, [])).toBe(header);
  });

  it.each(["grayscale", "od"] as const)("holds each image's single-image rows unchanged between its name and its circles (%s)", (mode) => {
    const moved = LAYOUT.map((roi) => ({ ...roi, cx: roi.cx + 3, cy: roi.cy - 0.5 }));
    const images = [image(LAYOUT), image(moved, [317, 0])];
    const names = ["first.png", "second, moved.jpg"];
    const lines = batchCsvText(
      batchCsvHeader(LAYOUT, mode),
      images.map((shown, index) => ({ name: names[index]!, rows: batchCsvRows(shown, mode) })),
    ).split("\n");
    expect(lines[0]).toBe(batchCsvHeader(LAYOUT, mode));
    expect(lines).toHaveLength(5);
    const circles = ["50,50,10,317", "80.25,50,10,316", "53,49.5,10,317", "83.25,49.5,10,0"];
    images.forEach((shown, index) => {
      const single = csvText({ results: shown.results, types: rowTypes(shown.results, shown.rois), labels: labelMap(shown.rois), quantMode: mode });
      single.split("\n").slice(1).forEach((row, rowIndex) => {
        expect(lines[1 + 2 * index + rowIndex]).toBe(`${imageNameField(names[index]!)},${row},${circles[2 * index + rowIndex]}`);
      });
    });
    expect(lines[2]).toContain(",standard,");
  });

  it.each([
    ["blot 1.png", "blot 1.png"],
    ["a,b.png", '"a,b.png"'],
    ['say "hi".png', '"say ""hi"".png"'],
    ["two\nlines.png", '"two\nlines.png"'],
  ])("writes the name %j as the field %j", (name, field) => {
    expect(imageNameField(name)).toBe(field);
  });
});
