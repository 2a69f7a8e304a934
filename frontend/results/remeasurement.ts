// Measuring again only the ROIs that changed since the previous run (an ROI dragged, nudged or
// resized). Every measure of an ROI depends on that ROI alone, except its relative signal, which
// depends on the strongest corrected signal of the whole list: that one is recomputed here for the
// whole list exactly as the engine computes it, in single precision, so that the records equal
// those of a run over the whole list bit for bit.
import type { RoiResult } from "../engine-adapter/types";
import type { Roi } from "../model/roi";

/** Whether both ROIs are measured alike: the engine sees only the id, the centre and the radius. */
const measuredAlike = (a: Roi, b: Roi) => a === b || (a.id === b.id && a.cx === b.cx && a.cy === b.cy && a.radius === b.radius);

/**
 * The positions at which `after` holds an ROI that is measured differently from the one `before`
 * holds there; null when the lists differ in length or in the ids at some position.
 */
export function remeasuredPositions(before: readonly Roi[], after: readonly Roi[]): number[] | null {
  if (before.length !== after.length) return null;
  const positions: number[] = [];
  for (let index = 0; index < after.length; index++) {
    const was = before[index] as Roi;
    const is = after[index] as Roi;
    if (was.id !== is.id) return null;
    if (!measuredAlike(was, is)) positions.push(index);
  }
  return positions;
}

/**
 * `records` with the relative signal of the list they make up: each corrected signal × 100 divided by
 * the strongest one, both steps rounded to single precision; 0 for all when no signal is positive.
 * Records whose relative signal is already right are kept as they are.
 */
export function withRelativeSignals(records: readonly RoiResult[]): RoiResult[] {
  let strongest = 0;
  for (const record of records) if (record.corrected > strongest) strongest = record.corrected;
  return records.map((record) => {
    const relativePercent = strongest > 0 ? Math.fround(Math.fround(record.corrected * 100) / strongest) : 0;
    return Object.is(relativePercent, record.relativePercent) ? record : { ...record, relativePercent };
  });
}

/**
 * The results of `rois` from `previous`, the results of a list that differs from it at `positions`,
 * and `measured`, the records of the ROIs at those positions, in that order.
 */
export function mergedResults(previous: readonly RoiResult[], positions: readonly number[], measured: readonly RoiResult[]): RoiResult[] {
  const merged = [...previous];
  positions.forEach((position, index) => (merged[position] = measured[index] as RoiResult));
  return withRelativeSignals(merged);
}
