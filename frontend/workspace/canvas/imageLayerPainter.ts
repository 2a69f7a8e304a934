// Paints the image layer. While one ROI moves and nothing else changes (an ROI drag), what lies
// below it in the drawing order (image, margin band, earlier ROIs) and what lies above it (later
// ROIs) are kept as two ready surfaces, so that a frame draws one ROI instead of all of them, and
// only over the pixels it covered and covers now: the web view then paints those again, not the
// whole layer.
import type { Roi } from "../../model/roi";
import { drawImageLayer, drawOverRois, drawRois, drawUnderRois, roiExtent, type ImageLayerScene, type PixelRect } from "./drawImageLayer";

/** The index of the one ROI record that differs between two lists of one length; null otherwise. */
export function singleChangedIndex(before: readonly Roi[], after: readonly Roi[]): number | null {
  if (before.length !== after.length) return null;
  let changed: number | null = null;
  for (let index = 0; index < after.length; index++) {
    if (before[index] === after[index]) continue;
    if (changed !== null) return null;
    changed = index;
  }
  return changed;
}

/** Whether everything but the ROI list is the same in both scenes. */
function sameSurroundings(a: ImageLayerScene, b: ImageLayerScene): boolean {
  return (
    a.scaledImage === b.scaledImage &&
    a.displayWidth === b.displayWidth &&
    a.displayHeight === b.displayHeight &&
    a.scale === b.scale &&
    a.margin === b.margin &&
    a.selectedRoiId === b.selectedRoiId &&
    a.cropRect === b.cropRect
  );
}

/** Whether the lists hold the same records everywhere except, possibly, at `index`. */
function sameOthers(a: readonly Roi[], b: readonly Roi[], index: number): boolean {
  const changed = singleChangedIndex(a, b);
  return a.length === b.length && (changed === null ? a.every((roi, at) => roi === b[at]) : changed === index);
}

/** The smallest rectangle holding both, within the layer. */
function unionWithin(a: PixelRect, b: PixelRect, scene: ImageLayerScene): PixelRect {
  const x = Math.max(0, Math.min(a.x, b.x));
  const y = Math.max(0, Math.min(a.y, b.y));
  const right = Math.min(scene.displayWidth, Math.max(a.x + a.width, b.x + b.width));
  const bottom = Math.min(scene.displayHeight, Math.max(a.y + a.height, b.y + b.height));
  return { x, y, width: Math.max(0, right - x), height: Math.max(0, bottom - y) };
}

interface Split {
  scene: ImageLayerScene;
  index: number;
  below: HTMLCanvasElement;
  above: HTMLCanvasElement;
}

function surface(scene: ImageLayerScene): { canvas: HTMLCanvasElement; context: CanvasRenderingContext2D } | null {
  const canvas = document.createElement("canvas");
  canvas.width = scene.displayWidth;
  canvas.height = scene.displayHeight;
  const context = canvas.getContext("2d");
  return context === null ? null : { canvas, context };
}

function split(scene: ImageLayerScene, index: number): Split | null {
  const below = surface(scene);
  const above = surface(scene);
  if (below === null || above === null) return null;
  drawUnderRois(below.context, scene);
  drawRois(below.context, scene.rois.slice(0, index), scene);
  drawRois(above.context, scene.rois.slice(index + 1), scene);
  return { scene, index, below: below.canvas, above: above.canvas };
}

export class ImageLayerPainter {
  private previous: ImageLayerScene | null = null;
  private split: Split | null = null;

  paint(context: CanvasRenderingContext2D, scene: ImageLayerScene): void {
    const previous = this.previous;
    this.previous = scene;
    const moving = previous && sameSurroundings(previous, scene) ? singleChangedIndex(previous.rois, scene.rois) : null;
    if (moving === null) {
      this.split = null;
      return drawImageLayer(context, scene);
    }
    const kept = this.split;
    const current =
      kept && kept.index === moving && sameSurroundings(kept.scene, scene) && sameOthers(kept.scene.rois, scene.rois, moving)
        ? kept
        : split(scene, moving);
    this.split = current;
    if (current === null || previous === null) return drawImageLayer(context, scene);
    // The layer holds the previous scene, which differs from this one only in the moving ROI.
    const roi = scene.rois[moving] as Roi;
    context.save();
    const { x, y, width, height } = unionWithin(roiExtent(context, previous.rois[moving] as Roi, previous), roiExtent(context, roi, scene), scene);
    context.beginPath();
    context.rect(x, y, width, height);
    context.clip();
    context.clearRect(x, y, width, height);
    if (width > 0 && height > 0) context.drawImage(current.below, x, y, width, height, x, y, width, height);
    drawRois(context, [roi], scene);
    if (width > 0 && height > 0) context.drawImage(current.above, x, y, width, height, x, y, width, height);
    drawOverRois(context, scene);
    context.restore();
  }
}
