// How the panel shows a radius: to one decimal, whatever fraction the stored value carries.

/** `radius` in pixels with one decimal, e.g. 27.0 for a detected 27.00459. */
export function radiusText(radius: number): string {
  return radius.toFixed(1);
}
