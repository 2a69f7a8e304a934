// Replicate groups: the ROIs sharing a group name, summarised by the spread of their signals.
import type { RoiResult } from "../../engine-adapter/types";
import type { Roi } from "../../model/roi";

export interface ReplicateGroup {
  name: string;
  /** The ROIs of the group that have a result, in results order. */
  ids: number[];
  n: number;
  /** Mean background-corrected signal. */
  mean: number;
  /** Sample standard deviation (n − 1); NaN below two replicates. */
  sd: number;
  /** 100 · SD / |mean|; NaN without an SD or with a mean of 0. */
  cvPercent: number;
  /** The %CV is above the limit. */
  highCv: boolean;
}

/** The group names in the order their first ROI has in the list. */
export function groupNames(rois: readonly Roi[]): string[] {
  return [...new Set(rois.flatMap((roi) => (roi.group === undefined ? [] : [roi.group])))];
}

/** The summary of one group's signals, in double precision. */
export function replicateSummary(signals: readonly number[], cvLimitPercent: number): Omit<ReplicateGroup, "name" | "ids"> {
  const n = signals.length;
  const mean = signals.reduce((sum, value) => sum + value, 0) / n;
  const sd = n < 2 ? NaN : Math.sqrt(signals.reduce((sum, value) => sum + (value - mean) ** 2, 0) / (n - 1));
  const cvPercent = mean === 0 ? NaN : (100 * sd) / Math.abs(mean);
  return { n, mean, sd, cvPercent, highCv: cvPercent > cvLimitPercent };
}

/** Every group with at least one result, in the order of `groupNames`. */
export function replicateGroups(rois: readonly Roi[], results: readonly RoiResult[], cvLimitPercent: number): ReplicateGroup[] {
  const groupById = new Map(rois.flatMap((roi) => (roi.group === undefined ? [] : [[roi.id, roi.group] as const])));
  return groupNames(rois).flatMap((name) => {
    const members = results.filter((result) => groupById.get(result.id) === name);
    if (members.length === 0) return [];
    return [{ name, ids: members.map((result) => result.id), ...replicateSummary(members.map((result) => result.corrected), cvLimitPercent) }];
  });
}
