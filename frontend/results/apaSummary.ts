// The one-line summary of the signals that Copy APA writes to the clipboard.
import type { RoiResult } from "../engine-adapter/types";
import { formatNumber } from "./formatNumber";

/** n, the mean signal and its population standard deviation (divided by n), in double precision. */
export function apaSummary(results: readonly RoiResult[]): string {
  const signals = results.map((result) => result.corrected);
  const n = signals.length;
  const mean = signals.reduce((sum, signal) => sum + signal, 0) / n;
  const variance =
    signals.reduce((sum, signal) => {
      const deviation = signal - mean;
      return sum + deviation * deviation;
    }, 0) / n;
  return `Dot blot analysis: n = ${n}, Mean signal = ${formatNumber(mean)} ± ${formatNumber(Math.sqrt(variance))}`;
}
