// A grey raster whose memory is touched ahead of time, in the image worker's idle time: writing to
// memory for the first time costs a good part of what converting a picture into it does, and each
// raster made goes to the page with its image. One raster is kept, of the size the next image will
// most likely have: that of the last one.
import type { Pause } from "../../engine-adapter/AnalysisEngine";

/** Bytes touched between two pauses. */
const SLICE_BYTES = 1 << 20;

let spare: Uint8Array<ArrayBuffer> | null = null;

/** A raster of `length` zero bytes: the spare one when it has that length, else a new one. */
export function takeRaster(length: number): Uint8Array<ArrayBuffer> {
  if (spare === null || spare.length !== length) return new Uint8Array(length);
  const taken = spare;
  spare = null;
  return taken;
}

/** Makes the spare raster `length` bytes long and touches it, a slice at a time with `pause` between. */
export async function prepareSpareRaster(length: number, pause: Pause): Promise<void> {
  if (spare !== null && spare.length === length) return;
  const raster = new Uint8Array(length);
  for (let at = 0; at < length; at += SLICE_BYTES) {
    raster.fill(0, at, at + SLICE_BYTES);
    await pause();
  }
  spare = raster;
}
