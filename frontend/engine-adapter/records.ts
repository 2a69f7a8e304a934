// Encoding of the engine's argument codes and records, and decoding of its results.
// Every record is little-endian with single-precision reals.
import type {
  Detection,
  Polarity,
  QuantSettings,
  RoiCircle,
  RoiResult,
  ThresholdMethod,
} from "./types";

const DETECTION_RECORD_BYTES = 16;
const ROI_RECORD_BYTES = 16;
const RESULT_RECORD_BYTES = 56;
export const SETTINGS_RECORD_BYTES = 16;
export const MAX_DETECTIONS = 1024;

export const DETECTION_CAPACITY = 4 + MAX_DETECTIONS * DETECTION_RECORD_BYTES;

export function quantificationCapacity(roiCount: number): number {
  return 4 + RESULT_RECORD_BYTES * Math.max(roiCount, 1);
}

export function polarityCode(polarity: Polarity | string): number {
  return polarity === "dark-on-light" ? 0 : 1;
}

export function polarityFromCode(code: number): Polarity {
  return code === 0 ? "dark-on-light" : "light-on-dark";
}

const THRESHOLD_METHOD_CODES: Record<ThresholdMethod, number> = {
  otsu: 0,
  triangle: 1,
  isodata: 2,
  li: 3,
  adaptive: 4,
};

/** The engine code of a threshold method; a name outside the list travels as Otsu. */
export function thresholdMethodCode(method: ThresholdMethod | string): number {
  return Object.hasOwn(THRESHOLD_METHOD_CODES, method) ? THRESHOLD_METHOD_CODES[method as ThresholdMethod] : 0;
}

/** The bit pattern of the nearest single-precision value, read as an unsigned 32-bit integer. */
export function singlePrecisionBits(value: number): number {
  const view = new DataView(new ArrayBuffer(4));
  view.setFloat32(0, value, true);
  return view.getUint32(0, true);
}

export function encodeRoiList(rois: readonly RoiCircle[]): Uint8Array {
  const bytes = new Uint8Array(4 + ROI_RECORD_BYTES * rois.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, rois.length, true);
  rois.forEach((roi, k) => {
    const at = 4 + ROI_RECORD_BYTES * k;
    view.setUint32(at, roi.id, true);
    view.setFloat32(at + 4, roi.cx, true);
    view.setFloat32(at + 8, roi.cy, true);
    view.setFloat32(at + 12, roi.radius, true);
  });
  return bytes;
}

export function encodeQuantSettings(settings: QuantSettings): Uint8Array {
  const bytes = new Uint8Array(SETTINGS_RECORD_BYTES);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, settings.quantMode === "od" ? 1 : 0, true);
  view.setUint32(4, settings.backgroundMethod === "rolling-ball" ? 1 : 0, true);
  view.setUint32(8, settings.rollingBallRadius, true);
  view.setFloat32(12, settings.saturationWarnPercent, true);
  return bytes;
}

function recordView(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

/** Decodes a detection result buffer; anything shorter than its count decodes to no detections. */
export function decodeDetections(bytes: Uint8Array): Detection[] {
  if (bytes.byteLength < 4) return [];
  const view = recordView(bytes);
  const count = view.getUint32(0, true);
  const detections: Detection[] = [];
  for (let k = 0; k < count; k++) {
    const at = 4 + DETECTION_RECORD_BYTES * k;
    detections.push({
      id: view.getUint32(at, true),
      cx: view.getFloat32(at + 4, true),
      cy: view.getFloat32(at + 8, true),
      radius: view.getFloat32(at + 12, true),
    });
  }
  return detections;
}

/** Decodes a quantification result buffer; anything shorter than its count decodes to no results. */
export function decodeRoiResults(bytes: Uint8Array): RoiResult[] {
  if (bytes.byteLength < 4) return [];
  const view = recordView(bytes);
  const count = view.getUint32(0, true);
  const results: RoiResult[] = [];
  for (let k = 0; k < count; k++) {
    const at = 4 + RESULT_RECORD_BYTES * k;
    const od = view.getFloat32(at + 44, true);
    results.push({
      id: view.getUint32(at, true),
      type: view.getUint32(at + 4, true) === 0 ? "sample" : "standard",
      mean: view.getFloat32(at + 8, true),
      integratedDensity: view.getFloat32(at + 12, true),
      background: view.getFloat32(at + 16, true),
      corrected: view.getFloat32(at + 20, true),
      relativePercent: view.getFloat32(at + 24, true),
      saturated: view.getUint8(at + 28) !== 0,
      saturatedPercent: view.getFloat32(at + 32, true),
      rawIntDen: view.getFloat32(at + 36, true),
      ctcf: view.getFloat32(at + 40, true),
      od: Number.isNaN(od) ? null : od,
    });
  }
  return results;
}
