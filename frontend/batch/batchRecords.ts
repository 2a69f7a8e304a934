// The batch as the image records of an analysis file: per quantified image its name, its file's
// bytes as read, the layout as placed on it, the settings and its single-image results CSV.
import type { Roi } from "../model/roi";
import { imageCsvText, type NamedRows } from "./batchCsv";
import type { BatchItem } from "./batchRun";
import type { AnalysisSettings } from "../workspace/analysisSettings";
import type { BatchWorkspaceSetup } from "./batchSetup";
import { placedLayout, type LayoutOffset } from "./layoutPlacement";

export interface BatchImageRecord {
  name: string;
  bytes: Uint8Array;
  /** The media type the file was read with; empty when unknown. */
  mediaType: string;
  /** Image actions applied after loading: none, batch images are measured as loaded and fitted. */
  geometry: [];
  settings: AnalysisSettings;
  rois: Roi[];
  resultsCsv: string;
  layoutOffset: LayoutOffset;
}

interface QuantifiedImage extends NamedRows {
  item: BatchItem;
  measurement: NonNullable<BatchItem["measurement"]>;
}

/** The images with results, in batch order, with their lines of the combined CSV. */
export function quantifiedImages(items: readonly BatchItem[]): QuantifiedImage[] {
  return items.flatMap((item) =>
    item.status === "done" && item.measurement !== null
      ? [
          {
            item,
            measurement: item.measurement,
            name: item.file.name,
            rows: item.measurement.csvRows,
          },
        ]
      : [],
  );
}

/** The single-image results CSV of a quantified image, with the layout as placed on it. */
export function imageResultsCsv(item: BatchItem, measurement: NonNullable<BatchItem["measurement"]>, setup: BatchWorkspaceSetup): string {
  return imageCsvText({ rois: placedLayout(setup.layout, item.offset), results: measurement.results }, setup.settings.quantMode);
}

/**
 * The analysis file's image records of the quantified images, in batch order; images without
 * results are left out.
 */
export async function batchImageRecords(items: readonly BatchItem[], setup: BatchWorkspaceSetup): Promise<BatchImageRecord[]> {
  const records: BatchImageRecord[] = [];
  for (const { item, measurement, name } of quantifiedImages(items)) {
    records.push({
      name,
      bytes: new Uint8Array(await item.file.arrayBuffer()),
      mediaType: item.file.type,
      geometry: [],
      settings: { ...setup.recordSettings, polarity: measurement.polarity },
      rois: placedLayout(setup.layout, item.offset),
      resultsCsv: imageResultsCsv(item, measurement, setup),
      layoutOffset: item.offset,
    });
  }
  return records;
}
