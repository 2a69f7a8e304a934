import { describe, expect, it } from "vitest";
import type { QuantMode, RoiResult } from "../engine-adapter/types";
import { CSV_MEDIA_TYPE, csvFile, csvText } from "./csvExport";
import { labelMap, rowTypes } from "./resultRows";
import { measuredDot, resultRecord, roi } from "./results.fixture";
import type { Roi } from "../model/roi";

function csvOf(results: RoiResult[], rois: Roi[], quantMode: QuantMode) {
  return { results, types: rowTypes(results, rois), labels: labelMap(rois), quantMode };
}

const measured = measuredDot({ saturatedPercent: 12.5, saturated: true });
const faint = resultRecord(2, {
  mean: 0,
  integratedDensity: 0.0004,
  background: 199.125,
  corrected: 0.003,
  relativePercent: 0.0009,
  od: null,
});

describe("the CSV text", () => {
  it.each([
    [
      "grayscale without labels",
      [roi(1), roi(2)],
      "grayscale",
      [
        "ROI,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,RawIntDen,CTCF,Saturated%",
        "1,sample,100,100,31700,200,100,100,31700,-31700,12.5",
        "2,sample,0,0,4.000e-4,199.13,0,9.000e-4,0,0,0",
      ],
    ],
    [
      "grayscale with labels",
      [roi(1, { label: "A1" }), roi(2)],
      "grayscale",
      [
        "ROI,Label,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,RawIntDen,CTCF,Saturated%",
        "1,A1,sample,100,100,31700,200,100,100,31700,-31700,12.5",
        "2,,sample,0,0,4.000e-4,199.13,0,9.000e-4,0,0,0",
      ],
    ],
    [
      "od without labels",
      [roi(1), roi(2)],
      "od",
      [
        "ROI,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,OD,RawIntDen,CTCF,Saturated%",
        "1,sample,100,100,31700,200,100,100,0.41,31700,-31700,12.5",
        "2,sample,0,0,4.000e-4,199.13,0,9.000e-4,,0,0,0",
      ],
    ],
    [
      "od with labels and a standard",
      [roi(1, { label: "A1", type: "standard" }), roi(2, { label: "A2" })],
      "od",
      [
        "ROI,Label,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,OD,RawIntDen,CTCF,Saturated%",
        "1,A1,standard,100,100,31700,200,100,100,0.41,31700,-31700,12.5",
        "2,A2,sample,0,0,4.000e-4,199.13,0,9.000e-4,,0,0,0",
      ],
    ],
  ] as const)("%s", (_, rois, quantMode, lines) => {
    const text = csvText(csvOf([measured, faint], [...rois], quantMode));
    expect(text).toBe(lines.join("\n"));
    expect(text.split("\n").map((line) => line.split(",").length)).toEqual(lines.map(() => lines[0].split(",").length));
  });

  it("has 11 header fields in grayscale without labels and 13 in od mode with labels", () => {
    const fields = (rois: Roi[], mode: QuantMode) => csvText(csvOf([], rois, mode)).split(",").length;
    expect(fields([roi(1)], "grayscale")).toBe(11);
    expect(fields([roi(1, { label: "A1" })], "od")).toBe(13);
  });

  it("takes the Label column from any labelled ROI, even one without a result row", () => {
    const text = csvText(csvOf([resultRecord(1)], [roi(1), roi(7, { label: "H12" })], "grayscale"));
    expect(text.split("\n")).toEqual([
      "ROI,Label,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,RawIntDen,CTCF,Saturated%",
      "1,,sample,0,0,0,0,0,0,0,0,0",
    ]);
  });
});

describe("the CSV file", () => {
  it("starts with the UTF-8 byte-order mark followed directly by the header, with the CSV media type", async () => {
    const file = csvFile(csvOf([resultRecord(1, { corrected: 12.5 })], [roi(1, { label: "Ä1" })], "grayscale"));
    expect(file.type).toBe(CSV_MEDIA_TYPE);
    expect(CSV_MEDIA_TYPE).toBe("text/csv;charset=utf-8;");
    const bytes = new Uint8Array(await file.arrayBuffer());
    expect(Array.from(bytes.subarray(0, 7))).toEqual([0xef, 0xbb, 0xbf, 0x52, 0x4f, 0x49, 0x2c]);
    const text = new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes);
    expect(text).toBe("\uFEFFROI,Label,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,RawIntDen,CTCF,Saturated%\n1,Ä1,sample,0,12.5,0,0,12.5,0,0,0,0");
  });
});
