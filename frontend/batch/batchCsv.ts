// The batch's combined CSV: for every image its single-image CSV rows, each led by the image's name
// and followed by the measured ROI's centre, radius and pixel count, under one header.
import type { QuantMode, RoiResult } from "../engine-adapter/types";
import type { Roi } from "../model/roi";
import { csvText } from "../results/csvExport";
import { formatNumber } from "../results/formatNumber";
import { labelMap, rowTypes } from "../results/resultRows";

export const BATCH_CSV_FILE_NAME = "maculon-batch.csv";

/** One quantified image of the batch. */
export interface BatchCsvImage {
  name: string;
  /** The layout as placed on this image. */
  rois: readonly Roi[];
  results: readonly RoiResult[];
  /** The pixels each result row measured, in results order. */
  pixelCounts: readonly number[];
}

const LEADING_COLUMN = "Image";
const TRAILING_COLUMNS = ["CenterX", "CenterY", "Radius", "Pixels"];

/**
 * The image name as a field. File names, unlike the other fields, may hold a comma, a quote or a
 * line break; such a name is quoted, its quotes doubled.
 */
export function imageNameField(name: string): string {
  return /[",\r\n]/.test(name) ? `"${name.replaceAll('"', '""')}"` : name;
}

/** The single-image CSV of one image's results, exactly as the results column exports it. */
export function imageCsvText(image: Pick<BatchCsvImage, "rois" | "results">, quantMode: QuantMode): string {
  return csvText({ results: image.results, types: rowTypes(image.results, image.rois), labels: labelMap(image.rois), quantMode });
}

/**
 * The combined CSV text, lines separated by line feeds, none after the last. Every image shares the
 * layout, so every image's single-image header is the same; `layout` gives it when no image has rows.
 */
export function batchCsvText(images: readonly BatchCsvImage[], layout: readonly Roi[], quantMode: QuantMode): string {
  const [header = ""] = imageCsvText({ rois: layout, results: [] }, quantMode).split("\n");
  const lines = [[LEADING_COLUMN, header, ...TRAILING_COLUMNS].join(",")];
  for (const image of images) {
    const placed = new Map(image.rois.map((roi) => [roi.id, roi]));
    const rows = imageCsvText(image, quantMode).split("\n").slice(1);
    rows.forEach((row, index) => {
      const result = image.results[index] as RoiResult;
      const roi = placed.get(result.id);
      const circle = roi === undefined ? ["", "", ""] : [roi.cx, roi.cy, roi.radius].map(formatNumber);
      lines.push([imageNameField(image.name), row, ...circle, String(image.pixelCounts[index] ?? "")].join(","));
    });
  }
  return lines.join("\n");
}
