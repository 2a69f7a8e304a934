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
  /** The layout as placed on this image. */
  rois: readonly Roi[];
  results: readonly RoiResult[];
  /** The pixels each result row measured, in results order. */
  pixelCounts: readonly number[];
}

/** An image's lines of the combined CSV but their leading image name. */
export interface NamedRows {
  name: string;
  rows: readonly string[];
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
 * The combined header: every image shares the layout, so every image's single-image header is the
 * layout's.
 */
export function batchCsvHeader(layout: readonly Roi[], quantMode: QuantMode): string {
  const [header = ""] = imageCsvText({ rois: layout, results: [] }, quantMode).split("\n");
  return [LEADING_COLUMN, header, ...TRAILING_COLUMNS].join(",");
}

/** An image's single-image rows, each followed by its ROI's centre, radius and pixel count. */
export function batchCsvRows(image: BatchCsvImage, quantMode: QuantMode): string[] {
  const placed = new Map(image.rois.map((roi) => [roi.id, roi]));
  return imageCsvText(image, quantMode)
    .split("\n")
    .slice(1)
    .map((row, index) => {
      const result = image.results[index] as RoiResult;
      const roi = placed.get(result.id);
      const circle = roi === undefined ? ["", "", ""] : [roi.cx, roi.cy, roi.radius].map(formatNumber);
      return [row, ...circle, String(image.pixelCounts[index] ?? "")].join(",");
    });
}

/** The combined CSV text, lines separated by line feeds, none after the last. */
export function batchCsvText(header: string, images: readonly NamedRows[]): string {
  const lines = [header];
  for (const { name, rows } of images) {
    const field = imageNameField(name);
    for (const row of rows) lines.push(`${field},${row}`);
  }
  return lines.join("\n");
}
