// Grey rasters whose memory is touched ahead of time, in the image worker's idle time: writing to
// memory for the first time costs a good part of what converting a picture into it does, and each
// raster made goes to the page with its image. Two are kept, the page's grey raster and detection's,
// of the size the next image will most likely have: that of the last one.
import type { Pause } from "../../engine-adapter/AnalysisEngine";

/** Bytes touched between two pauses. */
const SLICE_BYTES = 1 << 20;

/** How many rasters a load takes. */
const SPARES = 2;

let spares: Uint8Array<ArrayBuffer>[] = [];
/** The length the last preparation asked for. */
let wantedLength = 0;

/** A raster of `length` zero bytes: a spare one when one has that length, else a new one. */
export function takeRaster(length: number): Uint8Array<ArrayBuffer> {
  const at = spares.findIndex((spare) => spare.length === length);
  if (at < 0) return new Uint8Array(length);
  const [taken] = spares.splice(at, 1);
  return taken as Uint8Array<ArrayBuffer>;
}

/**
 * Keeps the spare rasters `length` bytes long, touching each one made a slice at a time with `pause`
 * between.
 */
export async function prepareSpareRasters(length: number, pause: Pause): Promise<void> {
  wantedLength = length;
  spares = spares.filter((spare) => spare.length === length);
  while (spares.length < SPARES && wantedLength === length) {
    const raster = new Uint8Array(length);
    for (let at = 0; at < length; at += SLICE_BYTES) {
      raster.fill(0, at, at + SLICE_BYTES);
      await pause();
    }
    // Another preparation may have filled the place, or asked for another length, meanwhile.
    if (spares.length < SPARES && wantedLength === length) spares.push(raster);
  }
}
