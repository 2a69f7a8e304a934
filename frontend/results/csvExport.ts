// The results as a CSV file: a fixed English header, one line per result row, fields never quoted.
import type { QuantMode, RoiResult } from "../engine-adapter/types";
import { formatNumber } from "./formatNumber";
import type { RowType } from "./resultRows";

export const CSV_FILE_NAME = "maculon-analysis.csv";
export const CSV_MEDIA_TYPE = "text/csv;charset=utf-8;";
const BYTE_ORDER_MARK = "\uFEFF";

export interface CsvInput {
  results: readonly RoiResult[];
  types: readonly RowType[];
  /** Labels by id; the Label column is written when it holds any. */
  labels: ReadonlyMap<number, string>;
  quantMode: QuantMode;
}

function headerLine(withLabels: boolean, withOd: boolean): string {
  return [
    "ROI",
    ...(withLabels ? ["Label"] : []),
    "Type",
    "Mean",
    "Signal",
    "IntDen",
    "Background",
    "Corrected",
    "Relative%",
    ...(withOd ? ["OD"] : []),
    "RawIntDen",
    "CTCF",
    "Saturated%",
  ].join(",");
}

/** The CSV text: lines separated by line feeds, none after the last. */
export function csvText({ results, types, labels, quantMode }: CsvInput): string {
  const withLabels = labels.size > 0;
  const withOd = quantMode === "od";
  const rows = results.map((result, index) =>
    [
      String(result.id),
      ...(withLabels ? [labels.get(result.id) ?? ""] : []),
      types[index] ?? result.type,
      formatNumber(result.mean),
      formatNumber(result.corrected),
      formatNumber(result.integratedDensity),
      formatNumber(result.background),
      formatNumber(result.corrected),
      formatNumber(result.relativePercent),
      ...(withOd ? [result.od === null ? "" : formatNumber(result.od)] : []),
      formatNumber(result.rawIntDen),
      formatNumber(result.ctcf),
      formatNumber(result.saturatedPercent),
    ].join(","),
  );
  return [headerLine(withLabels, withOd), ...rows].join("\n");
}

/** A CSV file's content: the byte-order mark, then the text (a Blob encodes it as UTF-8). */
export function csvBlob(text: string): Blob {
  return new Blob([BYTE_ORDER_MARK + text], { type: CSV_MEDIA_TYPE });
}

export function csvFile(input: CsvInput): Blob {
  return csvBlob(csvText(input));
}
