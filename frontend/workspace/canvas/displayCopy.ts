// The display copy of a working image: the image resampled once, by the image worker, to the size the
// canvas shows it at, so that the interface thread only ever copies it pixel for pixel. Each image
// keeps its copy for the size asked for last. A load can have the copy made before the image is
// shown, at the size the canvas on the page will show it at, so that the image appears drawn.
import { displayCopyOf } from "../intake/imageServices";
import type { DecodedImage } from "../workspaceState";
import type { DisplaySize } from "./canvasGeometry";

interface Copy {
  size: DisplaySize;
  made: Promise<ImageBitmap | null>;
  ready: ImageBitmap | null;
}

const copies = new WeakMap<DecodedImage, Copy>();

const sameSize = (a: DisplaySize, b: DisplaySize) => a.width === b.width && a.height === b.height;

/** The display copy of `image` at `size` when it is made; null while it is being made or was not asked for. */
export function readyDisplayCopy(image: DecodedImage, size: DisplaySize): ImageBitmap | null {
  const copy = copies.get(image);
  return copy !== undefined && sameSize(copy.size, size) ? copy.ready : null;
}

/** Whether a display copy of `image` has been asked for, at any size. */
export function displayCopyAsked(image: DecodedImage): boolean {
  return copies.has(image);
}

/** The display copy asked for last, while it is being made. */
let lastAsked: Promise<unknown> = Promise.resolve();

/** The display copy of `image` at `size`, made once; null when none could be made. */
export function displayCopy(image: DecodedImage, size: DisplaySize): Promise<ImageBitmap | null> {
  const known = copies.get(image);
  if (known !== undefined && sameSize(known.size, size)) return known.made;
  const copy: Copy = { size, ready: null, made: displayCopyOf(image, size.width, size.height) };
  copy.made = copy.made.then((made) => (copy.ready = made));
  copies.set(image, copy);
  lastAsked = copy.made;
  return copy.made;
}

/**
 * Resolves once the display copy asked for last has been made (at once when none is being made), so
 * that work which can wait leaves the processor to showing the image.
 */
export function afterDisplayCopy(): Promise<void> {
  return lastAsked.then(
    () => undefined,
    () => undefined,
  );
}

/** How the canvas on the page would show an image: its display size there; null while no canvas is shown. */
let canvasDisplay: ((image: DecodedImage) => DisplaySize) | null = null;

/** Registers the canvas shown on the page; the function returned withdraws it. */
export function showImagesAt(display: (image: DecodedImage) => DisplaySize): () => void {
  canvasDisplay = display;
  return () => {
    if (canvasDisplay === display) canvasDisplay = null;
  };
}

/** Has the display copy made that the canvas on the page will show `image` with; resolves when it is there. */
export async function prepareDisplayCopy(image: DecodedImage): Promise<void> {
  const size = canvasDisplay?.(image);
  if (size !== undefined && size.width > 0 && size.height > 0) await displayCopy(image, size);
}
