// An offscreen surface to draw a picture on and read it back or encode it, off the interface thread.

/** A surface of `width` × `height` with its 2D context; `operation` names the caller in the error when there is none. */
export function surface(width: number, height: number, operation: string) {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (context === null) throw new Error(`${operation}: 2D context unavailable`);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  return { canvas, context };
}
