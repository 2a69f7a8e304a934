// What the results table and both exports derive from the results and the ROI list.
import type { QuantMode, RoiResult } from "../engine-adapter/types";
import type { Language } from "../text/language";
import type { Roi } from "../model/roi";
import { formatNumber } from "./formatNumber";
import { SATURATED_SUFFIX, TOP_LIST_SENTENCE } from "../text/placeTexts";

export type RowType = Roi["type"];

/** The labels of the ROIs that carry a non-empty one, by id. */
export function labelMap(rois: readonly Roi[]): ReadonlyMap<number, string> {
  return new Map(rois.flatMap((roi) => (roi.label ? [[roi.id, roi.label] as const] : [])));
}

/**
 * The type of each result row: that of the ROI with the row's id. A row whose ROI is not in the
 * list (results and ROI list disagree) keeps the type the engine reported.
 */
export function rowTypes(results: readonly RoiResult[], rois: readonly Roi[]): RowType[] {
  const typeById = new Map(rois.map((roi) => [roi.id, roi.type]));
  return results.map((result) => typeById.get(result.id) ?? result.type);
}

/** The number of columns left of the technical group. */
export function spacerWidth(showsLabels: boolean, quantMode: QuantMode): number {
  return 5 + (showsLabels ? 1 : 0) + (quantMode === "od" ? 1 : 0);
}

const ROW_KIND: Record<RowType, string> = { sample: "Sample", standard: "Standard" };

/** The accessible name of a body row, the same in both languages. */
export function rowAccessibleName(type: RowType, id: number): string {
  return `${ROW_KIND[type]} ROI ${id}`;
}

const TOP_LIST_LENGTH = 3;

/**
 * The three samples with the highest signal (ties in results order), each as its label or as
 * "#" and its id, joined by ", ".
 */
export function topSignalList(
  results: readonly RoiResult[],
  types: readonly RowType[],
  labels: ReadonlyMap<number, string>,
): string {
  return results
    .filter((_, index) => types[index] === "sample")
    .sort((a, b) => b.corrected - a.corrected)
    .slice(0, TOP_LIST_LENGTH)
    .map((result) => labels.get(result.id) ?? `#${result.id}`)
    .join(", ");
}

/** The diagnostics line under the table: the signal note, then the top list when there is one. */
export function diagnosticsLine(signalDiagnostic: string, topList: string, lang: Language): string {
  if (topList === "") return signalDiagnostic;
  const { before, after } = TOP_LIST_SENTENCE[lang];
  return `${signalDiagnostic} ${before}${topList}${after}`;
}

/** The tooltip of the saturation mark. */
export function saturationTooltip(saturatedPercent: number, lang: Language): string {
  return `${formatNumber(saturatedPercent)}${SATURATED_SUFFIX[lang]}`;
}
