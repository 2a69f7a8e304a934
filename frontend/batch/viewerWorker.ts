// The batch viewer's worker: draws the picture and the placed layout on the viewer's canvas.
import { drawImageLayer } from "../workspace/canvas/drawImageLayer";
import type { ViewerDrawingMessage } from "./viewerDrawing";

let canvas: OffscreenCanvas | null = null;
let context: OffscreenCanvasRenderingContext2D | null = null;
let picture: ImageBitmap | null = null;

self.onmessage = ({ data: message }: MessageEvent<ViewerDrawingMessage>) => {
  if (message.kind === "canvas") {
    canvas = message.canvas;
    context = canvas.getContext("2d");
    return;
  }
  if (canvas === null || context === null) return;
  if (message.picture !== null) {
    picture?.close();
    picture = message.picture;
    canvas.width = picture.width;
    canvas.height = picture.height;
  }
  if (picture === null) return;
  const { width, height } = picture;
  drawImageLayer(context, {
    scaledImage: picture,
    imageWidth: width / message.scale,
    imageHeight: height / message.scale,
    scale: message.scale,
    displayWidth: width,
    displayHeight: height,
    margin: 0,
    rois: message.rois,
    selectedRoiId: null,
    cropRect: null,
  });
};
