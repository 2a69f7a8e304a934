// What the results table and both exports derive from the results and the ROI list.
import type { QuantMode, RoiResult } from "../engine-adapter/types";
import type { Language } from "../text/language";
import type { Roi } from "../workspace/roi";
import { formatNumber } from "./formatNumber";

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

const TOP_LIST_SENTENCE: Record<Language, { before: string; after: string }> = {
  en: {
    before: "Highest-signal ROIs: ",
    after:
      ". If they align with visible dark or light dots, treat them as true signal; otherwise check ROI placement, debris, or grid anchoring.",
  },
  "zh-TW": {
    before: "目前訊號最高的 ROI：",
    after: "。若這些 ROI 對準可見深色或亮色斑點，應判讀為真實訊號；若沒有對準，請檢查 ROI 位置、沾污或格線兩點定位。",
  },
};

/** The diagnostics line under the table: the signal note, then the top list when there is one. */
export function diagnosticsLine(signalDiagnostic: string, topList: string, lang: Language): string {
  if (topList === "") return signalDiagnostic;
  const { before, after } = TOP_LIST_SENTENCE[lang];
  return `${signalDiagnostic} ${before}${topList}${after}`;
}

const SATURATED_SUFFIX: Record<Language, string> = { en: "% saturated", "zh-TW": "% 已飽和" };

/** The tooltip of the saturation mark. */
export function saturationTooltip(saturatedPercent: number, lang: Language): string {
  return `${formatNumber(saturatedPercent)}${SATURATED_SUFFIX[lang]}`;
}
