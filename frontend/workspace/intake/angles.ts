// The three rules by which rotation angles (degrees, clockwise positive) are brought into range.

/** To [0, 360); a negative zero becomes 0. */
export function normaliseTo360(angle: number): number {
  // `%` keeps the sign of the dividend; adding 0 turns a negative zero into 0.
  return (((angle % 360) + 360) % 360) + 0;
}

/** To (−180, 180]. */
export function normaliseTo180(angle: number): number {
  const positive = normaliseTo360(angle);
  return positive > 180 ? positive - 360 : positive;
}

/** Limits to [−180, 180] without wrapping. */
export function limitTo180(angle: number): number {
  return Math.min(180, Math.max(-180, angle));
}
