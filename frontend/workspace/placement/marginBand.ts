// The band along the image's edges in which auto-detection and grid generation place no ROI.

export interface ImageSize {
  width: number;
  height: number;
}

/**
 * Whether (x, y) lies in the band of `margin` (a fraction of the width and of the height) along the
 * edges of the image. A point exactly on the band's inner edge lies outside it; a margin of 0 or
 * less has no band.
 */
export function inMarginBand(x: number, y: number, { width, height }: ImageSize, margin: number): boolean {
  if (margin <= 0) return false;
  const bandX = width * margin;
  const bandY = height * margin;
  return x < bandX || x > width - bandX || y < bandY || y > height - bandY;
}
