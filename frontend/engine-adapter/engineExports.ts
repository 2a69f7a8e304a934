// What the engine module exports: its memory and the flat operations over 32-bit integers.

/** Quantification of a grey raster (8-bit for fh_op_q, 16-bit for fh_op_q16): the same arguments. */
type QuantifyOperation = (
  gray: number,
  grayLength: number,
  width: number,
  height: number,
  rois: number,
  roisLength: number,
  settings: number,
  settingsLength: number,
  polarity: number,
  out: number,
  outCapacity: number,
) => number;

export interface EngineExports {
  memory: WebAssembly.Memory;
  fh_op_alloc(size: number): number;
  fh_op_free(offset: number, size: number): void;
  fh_op_v(out: number): number;
  fh_op_g(rgba: number, rgbaLength: number, width: number, height: number, out: number): number;
  fh_op_p(gray: number, grayLength: number, width: number, height: number): number;
  fh_op_membrane_polarity(gray: number, grayLength: number, width: number, height: number): number;
  fh_op_d(
    gray: number,
    grayLength: number,
    width: number,
    height: number,
    sensitivityBits: number,
    polarity: number,
    method: number,
    out: number,
    outCapacity: number,
  ): number;
  fh_op_q: QuantifyOperation;
  fh_op_q16: QuantifyOperation;
  fh_op_resample(
    pixels: number,
    pixelsLength: number,
    width: number,
    height: number,
    channels: number,
    bytesPerChannel: number,
    newWidth: number,
    newHeight: number,
    out: number,
  ): number;
  fh_op_g16(pixels: number, pixelsLength: number, width: number, height: number, channels: number, out: number): number;
  fh_op_g8(pixels: number, pixelsLength: number, width: number, height: number, channels: number, order: number, out: number): number;
  fh_op_g_ordered(pixels: number, pixelsLength: number, width: number, height: number, order: number, out: number): number;
  fh_op_fit(standards: number, standardsLength: number, model: number, out: number, outCapacity: number): number;
  fh_op_invert(curve: number, curveLength: number, samples: number, samplesLength: number, out: number, outCapacity: number): number;
}

const OPERATIONS = [
  "fh_op_alloc",
  "fh_op_free",
  "fh_op_v",
  "fh_op_g",
  "fh_op_p",
  "fh_op_membrane_polarity",
  "fh_op_d",
  "fh_op_q",
  "fh_op_q16",
  "fh_op_resample",
  "fh_op_g16",
  "fh_op_g8",
  "fh_op_g_ordered",
  "fh_op_fit",
  "fh_op_invert",
] as const;

/** Whether an instance's exports hold everything the adapter calls. */
export function isEngineExports(exports: WebAssembly.Exports): exports is WebAssembly.Exports & EngineExports {
  return (
    exports["memory"] instanceof WebAssembly.Memory &&
    OPERATIONS.every((name) => typeof exports[name] === "function")
  );
}
