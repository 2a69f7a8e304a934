// Replicate groups chosen by ROI label. Grid labels are a row of capital letters and a column
// number ("A1", "H12"); templates carry them over.
import type { Roi } from "../../model/roi";

const GRID_LABEL = /^([A-Za-z]+)(\d+)$/;

function escapedForPattern(text: string): string {
  return text.replace(/[.+?^${}()|[\]\\]/g, "\\$&");
}

/**
 * Whether `label` matches `pattern` (both trimmed, letters in either case): a row's letters ("A")
 * match every label of that row, a column's number ("3") every label of that column, and any
 * other pattern the whole label, with * standing for any text ("B*", "*1").
 */
export function labelMatches(label: string, pattern: string): boolean {
  const wanted = pattern.trim().toUpperCase();
  const name = label.trim().toUpperCase();
  if (wanted === "") return false;
  const grid = GRID_LABEL.exec(name);
  if (grid !== null && /^[A-Z]+$/.test(wanted)) return grid[1] === wanted;
  if (grid !== null && /^\d+$/.test(wanted)) return Number(grid[2]) === Number(wanted);
  return new RegExp(`^${wanted.split("*").map(escapedForPattern).join(".*")}$`).test(name);
}

/** The ids of the ROIs whose label matches `pattern`, in list order. */
export function idsMatching(rois: readonly Roi[], pattern: string): number[] {
  return rois.filter((roi) => roi.label !== undefined && labelMatches(roi.label, pattern)).map((roi) => roi.id);
}

/** The grid's rows ("A", "B", …) or columns ("1", "2", …) with the ids of their ROIs, in list order. */
export function gridLines(rois: readonly Roi[], by: "row" | "column"): Map<string, number[]> {
  const lines = new Map<string, number[]>();
  for (const roi of rois) {
    const grid = GRID_LABEL.exec(roi.label?.trim() ?? "");
    if (grid === null) continue;
    const key = by === "row" ? grid[1]!.toUpperCase() : String(Number(grid[2]));
    lines.set(key, [...(lines.get(key) ?? []), roi.id]);
  }
  return lines;
}
