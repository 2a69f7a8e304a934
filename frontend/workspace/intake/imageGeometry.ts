// Sizes and regions of the image transforms: fitting to the largest side, the rotated surface, the
// crop region and the recent-image thumbnail. Rounding is to nearest with halves upwards.
import type { CropRect } from "../workspaceState";

export interface Size {
  width: number;
  height: number;
}

/**
 * The size an image is resampled to so that neither side exceeds `maxSide`, or the image's own
 * size when it already fits. Null when a fitted side rounds to 0 pixels (such an image is not loaded).
 */
export function fittedSize(width: number, height: number, maxSide: number): Size | null {
  if (width <= maxSide && height <= maxSide) return { width, height };
  const factor = Math.min(maxSide / width, maxSide / height);
  const fitted = { width: Math.round(width * factor), height: Math.round(height * factor) };
  return fitted.width > 0 && fitted.height > 0 ? fitted : null;
}

/**
 * The surface that holds an image of `width` × `height` turned by `angleDeg` (already in [0, 360)).
 * The sine and cosine of quarter turns are not exactly zero in double precision, so those usually come
 * out one pixel larger than the swapped size.
 */
export function rotatedSize(width: number, height: number, angleDeg: number): Size {
  const theta = (angleDeg * Math.PI) / 180;
  const cos = Math.abs(Math.cos(theta));
  const sin = Math.abs(Math.sin(theta));
  return {
    width: Math.max(1, Math.ceil(Math.abs(width * cos) + Math.abs(height * sin))),
    height: Math.max(1, Math.ceil(Math.abs(width * sin) + Math.abs(height * cos))),
  };
}

export interface PixelRegion {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The whole-pixel region a crop rectangle takes from an image; its size may come out 0 or less. */
export function cropRegion(rect: CropRect, imageWidth: number, imageHeight: number): PixelRegion {
  const x = Math.max(0, Math.round(rect.x));
  const y = Math.max(0, Math.round(rect.y));
  return {
    x,
    y,
    width: Math.min(Math.round(rect.w), imageWidth - x),
    height: Math.min(Math.round(rect.h), imageHeight - y),
  };
}

const THUMBNAIL_SIDE = 96;

/** The thumbnail's size: the longer side at most 96 pixels, never enlarged, never below 1 pixel. */
export function thumbnailSize(width: number, height: number): Size {
  const scale = Math.min(1, THUMBNAIL_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}
