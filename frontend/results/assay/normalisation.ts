// Each replicate group's mean relative to a control group's, with its propagated uncertainty.
import type { ReplicateGroup } from "./replicateGroups";

export interface Normalised {
  /** Group mean / control mean. */
  foldChange: number;
  /** Standard error of the fold change; NaN when either group has fewer than two replicates. */
  foldChangeSe: number;
  percentOfControl: number;
  percentOfControlSe: number;
}

/** The standard error of a group's mean, SD / √n. */
function standardError(group: ReplicateGroup): number {
  return group.sd / Math.sqrt(group.n);
}

/**
 * `group` relative to `control`. The fold change is R = m_g / m_c. Its uncertainty is the standard
 * first-order (delta-method) propagation for a ratio of two independent means, with SE = SD / √n:
 *
 *   SE(R) = |R| · √((SE_g / m_g)² + (SE_c / m_c)²) = √(SE_g² + R² · SE_c²) / |m_c|,
 *
 * written in the second form so that a group mean of 0 still has one. The control against itself is
 * not a ratio of independent means: it is 1 exactly, and its SE is the relative standard error of
 * its own mean, SE_c / |m_c|, the share of every other ratio's uncertainty it brings.
 * A control mean of 0 gives no ratio (NaN). Percent of control is 100 · R, with 100 · SE(R).
 */
export function normalisedToControl(group: ReplicateGroup, control: ReplicateGroup): Normalised {
  if (control.mean === 0) return { foldChange: NaN, foldChangeSe: NaN, percentOfControl: NaN, percentOfControlSe: NaN };
  const controlSe = standardError(control);
  const self = group.name === control.name;
  const foldChange = self ? 1 : group.mean / control.mean;
  const foldChangeSe = self
    ? controlSe / Math.abs(control.mean)
    : Math.sqrt(standardError(group) ** 2 + foldChange ** 2 * controlSe ** 2) / Math.abs(control.mean);
  return { foldChange, foldChangeSe, percentOfControl: 100 * foldChange, percentOfControlSe: 100 * foldChangeSe };
}
