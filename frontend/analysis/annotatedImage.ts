// The annotated image: the working image at full resolution with every ROI outlined and named, and a
// legend saying what the numbers depend on, as a PNG.
import type { Roi } from "../model/roi";
import { CANVAS_COLOURS, canvasFont } from "../workspace/canvas/palette";
import type { DecodedImage } from "../workspace/workspaceState";

export const LEGEND_BACKGROUND = "rgba(8, 13, 23, 0.82)";
export const LEGEND_TEXT = "#f3f0ec";

/** Sizes in image pixels, growing with the image so the marks read the same on any size. */
export function annotationScale(width: number, height: number) {
  const unit = Math.max(1, Math.min(width, height) / 400);
  return { line: Math.max(1, Math.round(1.5 * unit)), font: Math.max(10, Math.round(11 * unit)), padding: Math.round(6 * unit) };
}

/** The legend's box: its lines' width and height with padding, in the bottom-left corner of the image. */
function legendBox(context: CanvasRenderingContext2D, lines: readonly string[], height: number, scale: ReturnType<typeof annotationScale>) {
  const lineHeight = Math.round(scale.font * 1.3);
  const width = Math.ceil(Math.max(...lines.map((line) => context.measureText(line).width))) + 2 * scale.padding;
  const boxHeight = lines.length * lineHeight + 2 * scale.padding;
  return { x: 0, y: Math.max(0, height - boxHeight), width, height: boxHeight, lineHeight };
}

/** Draws the annotations over the image already on `context`. */
export function drawAnnotations(
  context: CanvasRenderingContext2D,
  size: { width: number; height: number },
  rois: readonly Roi[],
  legend: readonly string[],
): void {
  const scale = annotationScale(size.width, size.height);
  context.lineWidth = scale.line;
  context.font = canvasFont(scale.font);
  context.textAlign = "center";
  context.textBaseline = "middle";
  for (const roi of rois) {
    const colour = roi.type === "standard" ? CANVAS_COLOURS.standardRoi : CANVAS_COLOURS.sampleRoi;
    context.strokeStyle = colour;
    context.beginPath();
    context.arc(roi.cx, roi.cy, roi.radius, 0, 2 * Math.PI);
    context.stroke();
    // The name sits just above the circle, so the dot itself stays visible.
    context.fillStyle = colour;
    context.fillText(roi.label ?? String(roi.id), roi.cx, roi.cy - roi.radius - scale.font * 0.7);
  }
  const box = legendBox(context, legend, size.height, scale);
  context.fillStyle = LEGEND_BACKGROUND;
  context.fillRect(box.x, box.y, box.width, box.height);
  context.fillStyle = LEGEND_TEXT;
  context.textAlign = "left";
  context.textBaseline = "top";
  legend.forEach((line, index) => context.fillText(line, box.x + scale.padding, box.y + scale.padding + index * box.lineHeight));
}

/** The image with its annotations, as PNG bytes. */
export async function annotatedPng(image: DecodedImage, rois: readonly Roi[], legend: readonly string[]): Promise<Blob> {
  const surface = document.createElement("canvas");
  surface.width = image.naturalWidth;
  surface.height = image.naturalHeight;
  const context = surface.getContext("2d");
  if (context === null) throw new Error("annotatedPng: 2D context unavailable");
  context.drawImage(image, 0, 0);
  drawAnnotations(context, surface, rois, legend);
  const blob = await new Promise<Blob | null>((resolve) => surface.toBlob(resolve, "image/png"));
  if (blob === null) throw new Error("annotatedPng: the image could not be encoded");
  return blob;
}
