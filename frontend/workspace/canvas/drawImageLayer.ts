// The image layer: the image, the margin band, the ROIs and the crop rectangle, in view pixels.
import type { Roi } from "../../model/roi";
import type { CropRect } from "../workspaceState";
import { CANVAS_COLOURS as C, canvasFont } from "./palette";

/** A 2D context to draw the layer on: the page's canvas, or an offscreen canvas in a worker. */
export type DrawingContext = Omit<OffscreenCanvasRenderingContext2D, "canvas">;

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

export function drawImageLayer(context: DrawingContext, scene: ImageLayerScene): void {
  drawUnderRois(context, scene);
  drawRois(context, scene.rois, scene);
  drawOverRois(context, scene);
}

/** The image and the margin band, on a cleared layer. */
export function drawUnderRois(context: DrawingContext, scene: ImageLayerScene): void {
  context.clearRect(0, 0, scene.displayWidth, scene.displayHeight);
  context.drawImage(scene.scaledImage, 0, 0, scene.displayWidth, scene.displayHeight);
  if (scene.margin > 0) drawMarginBand(context, scene);
}

/** The crop rectangle, when there is one. */
export function drawOverRois(context: DrawingContext, scene: ImageLayerScene): void {
  if (scene.cropRect !== null) drawCropRect(context, scene.cropRect, scene);
}

function drawMarginBand(context: DrawingContext, scene: ImageLayerScene): void {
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

interface RoiStyle {
  colour: string;
  lineWidth: number;
  dashed: boolean;
}

function roiStyle(roi: Roi, selected: boolean): RoiStyle {
  const dashed = roi.type === "standard";
  return { colour: selected ? C.selected : dashed ? C.standardRoi : C.sampleRoi, lineWidth: selected ? 3 : 2, dashed };
}

const sameStyle = (a: RoiStyle, b: RoiStyle) => a.colour === b.colour && a.lineWidth === b.lineWidth && a.dashed === b.dashed;

/**
 * `rois` in list order, later ones over earlier ones. Consecutive ROIs of one style share one path
 * and one text setting.
 */
export function drawRois(context: DrawingContext, rois: readonly Roi[], scene: ImageLayerScene): void {
  const { scale, selectedRoiId } = scene;
  let start = 0;
  while (start < rois.length) {
    const style = roiStyle(rois[start] as Roi, (rois[start] as Roi).id === selectedRoiId);
    let end = start + 1;
    while (end < rois.length && sameStyle(style, roiStyle(rois[end] as Roi, (rois[end] as Roi).id === selectedRoiId))) end++;
    const run = rois.slice(start, end);

    context.strokeStyle = style.colour;
    context.lineWidth = style.lineWidth;
    context.setLineDash(style.dashed ? [6, 3] : []);
    context.beginPath();
    for (const roi of run) {
      // Each circle starts at its own rightmost point, so no line joins it to the one before.
      context.moveTo((roi.cx + roi.radius) * scale, roi.cy * scale);
      context.arc(roi.cx * scale, roi.cy * scale, roi.radius * scale, 0, 2 * Math.PI);
    }
    context.stroke();
    context.setLineDash([]);

    context.fillStyle = style.colour;
    context.font = labelFont(scale);
    for (const roi of run) {
      const r = roi.radius * scale;
      context.fillText(labelText(roi), roi.cx * scale - r, roi.cy * scale - r - 4);
    }
    for (const roi of run) if (roi.id === selectedRoiId) drawSelectionMarks(context, roi, scale);
    start = end;
  }
}

const labelFont = (scale: number) => canvasFont(Math.max(10, 12 * scale));
const labelText = (roi: Roi) => `${roi.label ?? roi.id}${roi.type === "standard" ? " ★" : ""}`;
const radiusText = (roi: Roi) => `r=${Math.round(roi.radius)}`;
const radiusFont = (scale: number) => canvasFont(Math.max(9, 10 * scale));

/** A rectangle of the layer in whole view pixels. */
export interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface Extent {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Where `text` drawn at (x, y) in the context's font puts ink. */
function textExtent(context: DrawingContext, text: string, x: number, y: number): Extent {
  const ink = context.measureText(text);
  return {
    left: x - ink.actualBoundingBoxLeft,
    top: y - ink.actualBoundingBoxAscent,
    right: x + ink.actualBoundingBoxRight,
    bottom: y + ink.actualBoundingBoxDescent,
  };
}

/** Pixels of antialiasing around what is drawn, counted into every extent. */
const ANTIALIAS_MARGIN = 2;

/**
 * The whole view pixels `drawRois` can touch drawing `roi` (among the ROIs of `scene`): its circle
 * and stroke, its label and, when selected, its handles and radius text. Sets the context's font.
 */
export function roiExtent(context: DrawingContext, roi: Roi, scene: ImageLayerScene): PixelRect {
  const { scale } = scene;
  const selected = roi.id === scene.selectedRoiId;
  const x = roi.cx * scale;
  const y = roi.cy * scale;
  const r = roi.radius * scale;
  const reach = r + Math.max(roiStyle(roi, selected).lineWidth / 2, selected ? HANDLE_SIZE / 2 + 0.5 : 0);
  const extents: Extent[] = [{ left: x - reach, top: y - reach, right: x + reach, bottom: y + reach }];
  context.font = labelFont(scale);
  extents.push(textExtent(context, labelText(roi), x - r, y - r - 4));
  if (selected) {
    context.font = radiusFont(scale);
    extents.push(textExtent(context, radiusText(roi), x + r + 6, y + 4));
  }
  const left = Math.floor(Math.min(...extents.map((extent) => extent.left))) - ANTIALIAS_MARGIN;
  const top = Math.floor(Math.min(...extents.map((extent) => extent.top))) - ANTIALIAS_MARGIN;
  const right = Math.ceil(Math.max(...extents.map((extent) => extent.right))) + ANTIALIAS_MARGIN;
  const bottom = Math.ceil(Math.max(...extents.map((extent) => extent.bottom))) + ANTIALIAS_MARGIN;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** The selected ROI's four handles and its radius text. */
function drawSelectionMarks(context: DrawingContext, roi: Roi, scale: number): void {
  const x = roi.cx * scale;
  const y = roi.cy * scale;
  const r = roi.radius * scale;
  context.fillStyle = C.selected;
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
  context.font = radiusFont(scale);
  context.fillText(radiusText(roi), x + r + 6, y + 4);
}

const CROP_HANDLE_SIZE = 6;

function drawCropRect(context: DrawingContext, rect: CropRect, scene: ImageLayerScene): void {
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
