// The annotated image: the working image at full resolution with every ROI outlined and named, and
// below it a legend saying what the numbers depend on, as a PNG.
import type { Roi } from "../model/roi";
import { CANVAS_COLOURS, canvasFont } from "../workspace/canvas/palette";
import type { DecodedImage } from "../workspace/workspaceState";

const LEGEND_BACKGROUND = "#111829";
const LEGEND_TEXT = "#f3f0ec";

/** Sizes in image pixels, growing with the image so the marks read the same on any size. */
function annotationScale(width: number, height: number) {
  const unit = Math.max(1, Math.min(width, height) / 400);
  return { line: Math.max(1, Math.round(1.5 * unit)), font: Math.max(10, Math.round(11 * unit)), padding: Math.round(6 * unit) };
}

const lineHeight = (scale: ReturnType<typeof annotationScale>) => Math.round(scale.font * 1.3);

/** The size of the legend band under the image: wide enough for its longest line, high enough for all. */
function legendSize(context: CanvasRenderingContext2D, lines: readonly string[], scale: ReturnType<typeof annotationScale>) {
  context.font = canvasFont(scale.font);
  const width = Math.ceil(Math.max(0, ...lines.map((line) => context.measureText(line).width))) + 2 * scale.padding;
  return { width, height: lines.length * lineHeight(scale) + 2 * scale.padding };
}

/** Draws the ROIs over the image already on `context`, and the legend in the band below it (from `imageHeight` down). */
export function drawAnnotations(
  context: CanvasRenderingContext2D,
  image: { width: number; height: number },
  rois: readonly Roi[],
  legend: readonly string[],
): void {
  const scale = annotationScale(image.width, image.height);
  context.lineWidth = scale.line;
  context.font = canvasFont(scale.font);
  context.textAlign = "center";
  context.textBaseline = "middle";
  context.lineJoin = "round";
  for (const roi of rois) {
    const colour = roi.type === "standard" ? CANVAS_COLOURS.standardRoi : CANVAS_COLOURS.sampleRoi;
    context.strokeStyle = colour;
    context.beginPath();
    context.arc(roi.cx, roi.cy, roi.radius, 0, 2 * Math.PI);
    context.stroke();
    // The name sits just above the circle, so the dot itself stays visible; a dark edge keeps it legible on light membranes.
    const name = roi.label ?? String(roi.id);
    const y = roi.cy - roi.radius - scale.font * 0.7;
    context.strokeStyle = LEGEND_BACKGROUND;
    context.strokeText(name, roi.cx, y);
    context.fillStyle = colour;
    context.fillText(name, roi.cx, y);
  }
  context.fillStyle = LEGEND_BACKGROUND;
  context.fillRect(0, image.height, context.canvas.width, context.canvas.height - image.height);
  context.fillStyle = LEGEND_TEXT;
  context.textAlign = "left";
  context.textBaseline = "top";
  legend.forEach((line, index) =>
    context.fillText(line, scale.padding, image.height + scale.padding + index * lineHeight(scale)),
  );
}

/**
 * The image at full size with its ROIs drawn on it and the legend in a band below (the image's
 * pixels are never covered by it), as PNG bytes.
 */
export async function annotatedPng(image: DecodedImage, rois: readonly Roi[], legend: readonly string[]): Promise<Blob> {
  const size = { width: image.naturalWidth, height: image.naturalHeight };
  const surface = document.createElement("canvas");
  const context = surface.getContext("2d");
  if (context === null) throw new Error("annotatedPng: 2D context unavailable");
  const band = legendSize(context, legend, annotationScale(size.width, size.height));
  surface.width = Math.max(size.width, band.width);
  surface.height = size.height + band.height;
  context.fillStyle = LEGEND_BACKGROUND;
  context.fillRect(0, 0, surface.width, surface.height);
  context.drawImage(await image.bitmap, 0, 0);
  drawAnnotations(context, size, rois, legend);
  const blob = await new Promise<Blob | null>((resolve) => surface.toBlob(resolve, "image/png"));
  if (blob === null) throw new Error("annotatedPng: the image could not be encoded");
  return blob;
}
