// The batch viewer's drawing, done by a worker of its own on the canvas handed over to it: a fresh
// canvas costs the interface thread tens of milliseconds of new memory when it is first drawn and
// shown, which would hold up the answers to input while a batch starts.
import type { Roi } from "../model/roi";

/** What the viewer's worker is told. */
export type ViewerDrawingMessage =
  /** The canvas to draw on, handed over once. */
  | { kind: "canvas"; canvas: OffscreenCanvas }
  /** Draw the picture with `rois` placed on it; `picture` is the new picture, handed over, or null to keep the last. */
  | { kind: "draw"; picture: ImageBitmap | null; scale: number; rois: readonly Roi[] };

interface Drawing {
  worker: Worker;
  users: number;
}

const drawings = new WeakMap<HTMLCanvasElement, Drawing>();

/** The worker drawing on `canvas`, started and handed the canvas on first use. */
export function acquireViewerDrawing(canvas: HTMLCanvasElement): Worker {
  let drawing = drawings.get(canvas);
  if (drawing === undefined) {
    const worker = new Worker(new URL("./viewerWorker.ts", import.meta.url), { type: "module" });
    const offscreen = canvas.transferControlToOffscreen();
    const message: ViewerDrawingMessage = { kind: "canvas", canvas: offscreen };
    worker.postMessage(message, [offscreen]);
    drawing = { worker, users: 0 };
    drawings.set(canvas, drawing);
  }
  drawing.users++;
  return drawing.worker;
}

/**
 * Gives up a use of `canvas`'s worker; the worker ends once nothing has used it again by the next
 * task (a canvas is handed over only once, and a component may be set up again at once).
 */
export function releaseViewerDrawing(canvas: HTMLCanvasElement): void {
  const drawing = drawings.get(canvas);
  if (drawing === undefined) return;
  drawing.users--;
  setTimeout(() => {
    if (drawing.users > 0) return;
    drawing.worker.terminate();
    drawings.delete(canvas);
  });
}
