// The number of pixels quantification measures for an ROI: those of its disc inside the image, judged
// as the engine judges them (centre and radius rounded to single precision, every step of the
// distance test in single precision).
import type { RoiCircle } from "../engine-adapter/types";

const f = Math.fround;
const WINDOW_REACH = f(0.999);

/** The pixel count of the ROI's disc on an image of `width` × `height`. */
export function discPixelCount({ cx, cy, radius }: RoiCircle, width: number, height: number): number {
  const x0 = f(cx);
  const y0 = f(cy);
  const r = f(radius);
  if (width === 0 || height === 0 || !(r >= 0)) return 0;
  const limit = f(r * r);
  const firstRow = Math.max(0, Math.floor(f(y0 - r)));
  const lastRow = Math.min(height - 1, Math.floor(f(f(y0 + r) + WINDOW_REACH)));
  const firstColumn = Math.max(0, Math.floor(f(x0 - r)));
  const lastColumn = Math.min(width - 1, Math.floor(f(f(x0 + r) + WINDOW_REACH)));
  let count = 0;
  for (let y = firstRow; y <= lastRow; y++) {
    const dy = f(y - y0);
    const dySquared = f(dy * dy);
    for (let x = firstColumn; x <= lastColumn; x++) {
      const dx = f(x - x0);
      if (f(dySquared + f(dx * dx)) <= limit) count++;
    }
  }
  return count;
}
