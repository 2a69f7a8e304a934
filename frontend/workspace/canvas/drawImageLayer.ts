// The image layer: the image, the margin band, the ROIs and the crop rectangle, in view pixels.
import type { Roi } from "../roi";
import type { CropRect } from "../workspaceState";
import { CANVAS_COLOURS as C, canvasFont } from "./palette";

export interface ImageLayerScene {
  /** The image already scaled to the display size. */
  scaledImage: CanvasImageSource;
  imageWidth: number;
  imageHeight: number;
  scale: number;
  displayWidth: number;
  displayHeight: number;
  margin: number;
  rois: readonly Roi[];
  selectedRoiId: number | null;
  cropRect: CropRect | null;
}

export function drawImageLayer(context: CanvasRenderingContext2D, scene: ImageLayerScene): void {
  context.clearRect(0, 0, scene.displayWidth, scene.displayHeight);
  context.drawImage(scene.scaledImage, 0, 0, scene.displayWidth, scene.displayHeight);
  if (scene.margin > 0) drawMarginBand(context, scene);
  for (const roi of scene.rois) drawRoi(context, roi, roi.id === scene.selectedRoiId, scene.scale);
  if (scene.cropRect !== null) drawCropRect(context, scene.cropRect, scene);
}

function drawMarginBand(context: CanvasRenderingContext2D, scene: ImageLayerScene): void {
  const { displayWidth: wv, displayHeight: hv } = scene;
  const bw = scene.imageWidth * scene.margin * scene.scale;
  const bh = scene.imageHeight * scene.margin * scene.scale;
  context.fillStyle = C.marginShade;
  context.fillRect(0, 0, wv, bh);
  context.fillRect(0, hv - bh, wv, bh);
  context.fillRect(0, bh, bw, hv - 2 * bh);
  context.fillRect(wv - bw, bh, bw, hv - 2 * bh);
  context.strokeStyle = C.marginOutline;
  context.lineWidth = 1.5;
  context.setLineDash([6, 4]);
  context.strokeRect(bw, bh, wv - 2 * bw, hv - 2 * bh);
  context.setLineDash([]);
}

const HANDLE_SIZE = 4;

function drawRoi(context: CanvasRenderingContext2D, roi: Roi, selected: boolean, scale: number): void {
  const x = roi.cx * scale;
  const y = roi.cy * scale;
  const r = roi.radius * scale;
  const standard = roi.type === "standard";
  const colour = selected ? C.selected : standard ? C.standardRoi : C.sampleRoi;

  context.strokeStyle = colour;
  context.lineWidth = selected ? 3 : 2;
  context.setLineDash(standard ? [6, 3] : []);
  context.beginPath();
  context.arc(x, y, r, 0, 2 * Math.PI);
  context.stroke();
  context.setLineDash([]);

  context.fillStyle = colour;
  context.font = canvasFont(Math.max(10, 12 * scale));
  context.fillText(`${roi.label ?? roi.id}${standard ? " ★" : ""}`, x - r, y - r - 4);
  if (!selected) return;

  context.strokeStyle = C.handleOutline;
  context.lineWidth = 1;
  for (const [hx, hy] of [
    [x + r, y],
    [x - r, y],
    [x, y - r],
    [x, y + r],
  ] as const) {
    context.fillRect(hx - HANDLE_SIZE / 2, hy - HANDLE_SIZE / 2, HANDLE_SIZE, HANDLE_SIZE);
    context.strokeRect(hx - HANDLE_SIZE / 2, hy - HANDLE_SIZE / 2, HANDLE_SIZE, HANDLE_SIZE);
  }
  context.font = canvasFont(Math.max(9, 10 * scale));
  context.fillText(`r=${Math.round(roi.radius)}`, x + r + 6, y + 4);
}

const CROP_HANDLE_SIZE = 6;

function drawCropRect(context: CanvasRenderingContext2D, rect: CropRect, scene: ImageLayerScene): void {
  const { displayWidth: wv, displayHeight: hv, scale } = scene;
  const x = rect.x * scale;
  const y = rect.y * scale;
  const w = rect.w * scale;
  const h = rect.h * scale;

  context.fillStyle = C.cropShade;
  context.fillRect(0, 0, wv, y);
  context.fillRect(0, y + h, wv, hv - y - h);
  context.fillRect(0, y, x, h);
  context.fillRect(x + w, y, wv - x - w, h);

  context.strokeStyle = C.cropOutline;
  context.lineWidth = 2;
  context.setLineDash([6, 3]);
  context.strokeRect(x, y, w, h);
  context.setLineDash([]);

  context.fillStyle = C.cropOutline;
  // Corners and edge midpoints: every point of the 3 × 3 lattice but the centre.
  for (let column = 0; column <= 2; column++) {
    for (let row = 0; row <= 2; row++) {
      if (column === 1 && row === 1) continue;
      const hx = x + (w * column) / 2;
      const hy = y + (h * row) / 2;
      context.fillRect(hx - CROP_HANDLE_SIZE / 2, hy - CROP_HANDLE_SIZE / 2, CROP_HANDLE_SIZE, CROP_HANDLE_SIZE);
    }
  }

  context.fillStyle = C.cropText;
  context.font = canvasFont(Math.max(10, 11 * scale));
  const textY = y - 6 > 12 ? y - 6 : y + 14;
  context.fillText(`${Math.round(rect.w)}×${Math.round(rect.h)}`, x + 4, textY);
}
