// The one number format of the results table and of both exports.

const SMALLEST_PLAIN_MAGNITUDE = 0.001;

/**
 * Non-zero magnitudes below 0.001 in scientific notation with a three-decimal mantissa
 * (5.000e-4); everything else rounded to two decimals without trailing zeros (12.5, 3, -0.13).
 * Both roundings are judged on the exact binary value, with halves away from zero, which is how
 * toExponential and toFixed round.
 */
export function formatNumber(value: number): string {
  if (value !== 0 && Math.abs(value) < SMALLEST_PLAIN_MAGNITUDE) return value.toExponential(3);
  const plain = value.toFixed(2).replace(/\.?0+$/, "");
  return plain === "-0" ? "0" : plain;
}
