// Encoding of the engine's argument codes and records, and decoding of its results.
// Every record is little-endian; reals are single precision except in the standard-curve records.
import type {
  CurveFit,
  CurveModel,
  CurveReading,
  CurveStandard,
  Detection,
  FitStatus,
  Polarity,
  PolarityVerdict,
  QuantSettings,
  RoiCircle,
  RoiResult,
  ThresholdMethod,
} from "./types";

// The engine's call interface as the page sees it: codes, record layouts and the interface version.
// It mirrors the engine's contract header; records.test.ts pins every name to the real module.

/** The interface version this page was built against; the loader refuses any other. */
export const ENGINE_INTERFACE_VERSION = 1;

/** Polarity codes: the engine reads 0 as dark-on-light and every other value as light-on-dark. */
export const PolarityCode = { darkOnLight: 0, lightOnDark: 1 } as const;

/** Added to the membrane polarity's code when the evidence for that polarity is weak. */
export const WEAK_EVIDENCE = 2;

/** Threshold method codes; detection reads every code it does not know as Otsu. */
export const ThresholdMethodCode = { otsu: 0, triangle: 1, isodata: 2, li: 3, adaptive: 4 } as const;

/** Quantification modes: every value other than opticalDensity means grayscale. */
export const QuantModeCode = { grayscale: 0, opticalDensity: 1 } as const;

/** Background methods: any other value gives every ROI a background of 0. */
export const BackgroundMethodCode = { annular: 0, rollingBall: 1 } as const;

/** The order of the colour channels of the pixels `fh_op_g8` and `fh_op_g_ordered` read. */
export const ChannelOrderCode = { redFirst: 0, blueFirst: 1 } as const;

/** The result record's type: the engine always writes sample. */
export const RoiTypeCode = { sample: 0 } as const;

/** A list of records: the count at offset 0, then the records. */
export const ListLayout = { count: 0, firstRecord: 4 } as const;

/** The version record of `fh_op_v`. */
export const VersionRecord = { version: 0, bytes: 4 } as const;

/** A detection, and an ROI sent to quantification: the same 16-byte shape. */
export const CircleRecord = { id: 0, cx: 4, cy: 8, radius: 12, bytes: 16 } as const;

/** The quantification settings record. */
export const SettingsRecord = {
  quantMode: 0,
  backgroundMethod: 4,
  rollingBallRadius: 8,
  saturationWarnPercent: 12,
  bytes: 16,
} as const;

/** The measurement record of one ROI. */
export const ResultRecord = {
  id: 0,
  type: 4,
  mean: 8,
  integratedDensity: 12,
  background: 16,
  corrected: 20,
  relativePercent: 24,
  saturated: 28,
  saturatedPercent: 32,
  rawIntDen: 36,
  ctcf: 40,
  od: 44,
  bytes: 56,
} as const;

export const MAX_DETECTIONS = 1024;

/** The length of a list of `count` records of `recordBytes` bytes. */
export function listLength(count: number, recordBytes: number): number {
  return ListLayout.firstRecord + recordBytes * count;
}

export const DETECTION_CAPACITY = listLength(MAX_DETECTIONS, CircleRecord.bytes);

export function quantificationCapacity(roiCount: number): number {
  return listLength(Math.max(roiCount, 1), ResultRecord.bytes);
}

export function polarityCode(polarity: Polarity | string): number {
  return polarity === "dark-on-light" ? PolarityCode.darkOnLight : PolarityCode.lightOnDark;
}

export function polarityFromCode(code: number): Polarity {
  return code === PolarityCode.darkOnLight ? "dark-on-light" : "light-on-dark";
}

/** The membrane polarity's answer: the polarity code with the weak-evidence flag added or not. */
export function membranePolarityFromCode(code: number): PolarityVerdict {
  const weak = code >= WEAK_EVIDENCE;
  return { polarity: polarityFromCode(weak ? code - WEAK_EVIDENCE : code), weak };
}

/** The engine code of a threshold method; a name outside the list travels as Otsu. */
export function thresholdMethodCode(method: ThresholdMethod | string): number {
  return Object.hasOwn(ThresholdMethodCode, method)
    ? ThresholdMethodCode[method as ThresholdMethod]
    : ThresholdMethodCode.otsu;
}

/** The bit pattern of the nearest single-precision value, read as an unsigned 32-bit integer. */
export function singlePrecisionBits(value: number): number {
  const view = new DataView(new ArrayBuffer(4));
  view.setFloat32(0, value, true);
  return view.getUint32(0, true);
}

export function encodeRoiList(rois: readonly RoiCircle[]): Uint8Array {
  const bytes = new Uint8Array(listLength(rois.length, CircleRecord.bytes));
  const view = new DataView(bytes.buffer);
  view.setUint32(ListLayout.count, rois.length, true);
  rois.forEach((roi, k) => {
    const at = listLength(k, CircleRecord.bytes);
    view.setUint32(at + CircleRecord.id, roi.id, true);
    view.setFloat32(at + CircleRecord.cx, roi.cx, true);
    view.setFloat32(at + CircleRecord.cy, roi.cy, true);
    view.setFloat32(at + CircleRecord.radius, roi.radius, true);
  });
  return bytes;
}

export function encodeQuantSettings(settings: QuantSettings): Uint8Array {
  const bytes = new Uint8Array(SettingsRecord.bytes);
  const view = new DataView(bytes.buffer);
  const quantMode = settings.quantMode === "od" ? QuantModeCode.opticalDensity : QuantModeCode.grayscale;
  const backgroundMethod =
    settings.backgroundMethod === "rolling-ball" ? BackgroundMethodCode.rollingBall : BackgroundMethodCode.annular;
  view.setUint32(SettingsRecord.quantMode, quantMode, true);
  view.setUint32(SettingsRecord.backgroundMethod, backgroundMethod, true);
  view.setUint32(SettingsRecord.rollingBallRadius, settings.rollingBallRadius, true);
  view.setFloat32(SettingsRecord.saturationWarnPercent, settings.saturationWarnPercent, true);
  return bytes;
}

function recordView(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

/** Decodes a detection result buffer; anything shorter than its count decodes to no detections. */
export function decodeDetections(bytes: Uint8Array): Detection[] {
  if (bytes.byteLength < ListLayout.firstRecord) return [];
  const view = recordView(bytes);
  const count = view.getUint32(ListLayout.count, true);
  const detections: Detection[] = [];
  for (let k = 0; k < count; k++) {
    const at = listLength(k, CircleRecord.bytes);
    detections.push({
      id: view.getUint32(at + CircleRecord.id, true),
      cx: view.getFloat32(at + CircleRecord.cx, true),
      cy: view.getFloat32(at + CircleRecord.cy, true),
      radius: view.getFloat32(at + CircleRecord.radius, true),
    });
  }
  return detections;
}

/** Decodes a quantification result buffer; anything shorter than its count decodes to no results. */
export function decodeRoiResults(bytes: Uint8Array): RoiResult[] {
  if (bytes.byteLength < ListLayout.firstRecord) return [];
  const view = recordView(bytes);
  const count = view.getUint32(ListLayout.count, true);
  const results: RoiResult[] = [];
  for (let k = 0; k < count; k++) {
    const at = listLength(k, ResultRecord.bytes);
    const real = (field: number) => view.getFloat32(at + field, true);
    const od = real(ResultRecord.od);
    results.push({
      id: view.getUint32(at + ResultRecord.id, true),
      type: view.getUint32(at + ResultRecord.type, true) === RoiTypeCode.sample ? "sample" : "standard",
      mean: real(ResultRecord.mean),
      integratedDensity: real(ResultRecord.integratedDensity),
      background: real(ResultRecord.background),
      corrected: real(ResultRecord.corrected),
      relativePercent: real(ResultRecord.relativePercent),
      saturated: view.getUint8(at + ResultRecord.saturated) !== 0,
      saturatedPercent: real(ResultRecord.saturatedPercent),
      rawIntDen: real(ResultRecord.rawIntDen),
      ctcf: real(ResultRecord.ctcf),
      od: Number.isNaN(od) ? null : od,
    });
  }
  return results;
}

// Standard curves: reals are double precision, so a curve passes from the fit to the inversion unrounded.

/** Standard-curve models: x is the concentration, y the background-corrected signal. */
export const CurveModelCode: Readonly<Record<CurveModel, number>> = {
  linear: 0,
  "linear-through-origin": 1,
  "four-parameter-logistic": 2,
};

/** The status of a fitted curve; every real of a curve that is not fitted is NaN. */
export const FitStatusCode: Readonly<Record<FitStatus, number>> = {
  fitted: 0,
  "too-few-standards": 1,
  "not-finite": 2,
  "concentration-out-of-domain": 3,
  "flat-signals": 4,
  "not-monotone": 5,
  "not-converged": 6,
};

/** Bits of a sample read off a curve. */
export const InversionFlagBit = { belowStandards: 1, aboveStandards: 2, notInvertible: 4, signalNotFinite: 8 } as const;

/** One standard of the list the fit reads. */
export const StandardRecord = { concentration: 0, signal: 8, bytes: 16 } as const;

/** The fitted curve: a header, then one residual (observed − fitted signal) per standard. */
export const CurveRecord = {
  status: 0,
  model: 4,
  count: 8,
  iterations: 12,
  parameters: 16,
  parameterCount: 4,
  rSquared: 48,
  lowestSignal: 56,
  highestSignal: 64,
  residualSumOfSquares: 72,
  headerBytes: 80,
  residualBytes: 8,
} as const;

/** One sample signal of the list the inversion reads. */
export const SampleSignalRecord = { signal: 0, bytes: 8 } as const;

/** One sample's concentration of the list the inversion writes. */
export const ConcentrationRecord = { concentration: 0, flags: 8, reserved: 12, bytes: 16 } as const;

export function curveCapacity(standardCount: number): number {
  return CurveRecord.headerBytes + CurveRecord.residualBytes * standardCount;
}

export function encodeStandards(standards: readonly CurveStandard[]): Uint8Array {
  const bytes = new Uint8Array(listLength(standards.length, StandardRecord.bytes));
  const view = new DataView(bytes.buffer);
  view.setUint32(ListLayout.count, standards.length, true);
  standards.forEach((standard, k) => {
    const at = listLength(k, StandardRecord.bytes);
    view.setFloat64(at + StandardRecord.concentration, standard.concentration, true);
    view.setFloat64(at + StandardRecord.signal, standard.signal, true);
  });
  return bytes;
}

function nameOfCode<N extends string>(codes: Readonly<Record<N, number>>, code: number): N | undefined {
  return (Object.keys(codes) as N[]).find((name) => codes[name] === code);
}

/** Decodes a fitted curve; a record shorter than its header (a refused fit) decodes to null. */
export function decodeCurve(bytes: Uint8Array): CurveFit | null {
  if (bytes.byteLength < CurveRecord.headerBytes) return null;
  const view = recordView(bytes);
  const real = (at: number) => view.getFloat64(at, true);
  const count = view.getUint32(CurveRecord.count, true);
  const status = nameOfCode(FitStatusCode, view.getUint32(CurveRecord.status, true));
  const model = nameOfCode(CurveModelCode, view.getUint32(CurveRecord.model, true));
  if (status === undefined || model === undefined || bytes.byteLength < curveCapacity(count)) return null;
  return {
    status,
    model,
    iterations: view.getUint32(CurveRecord.iterations, true),
    parameters: Array.from({ length: CurveRecord.parameterCount }, (_, p) => real(CurveRecord.parameters + 8 * p)),
    rSquared: real(CurveRecord.rSquared),
    lowestSignal: real(CurveRecord.lowestSignal),
    highestSignal: real(CurveRecord.highestSignal),
    residualSumOfSquares: real(CurveRecord.residualSumOfSquares),
    residuals: Array.from({ length: count }, (_, k) => real(curveCapacity(k))),
  };
}

/** The header of a curve as the inversion reads it, the same bytes the fit wrote. */
export function encodeCurveHeader(curve: CurveFit): Uint8Array {
  const bytes = new Uint8Array(CurveRecord.headerBytes);
  const view = new DataView(bytes.buffer);
  view.setUint32(CurveRecord.status, FitStatusCode[curve.status], true);
  view.setUint32(CurveRecord.model, CurveModelCode[curve.model], true);
  view.setUint32(CurveRecord.count, curve.residuals.length, true);
  view.setUint32(CurveRecord.iterations, curve.iterations, true);
  curve.parameters.forEach((value, p) => view.setFloat64(CurveRecord.parameters + 8 * p, value, true));
  view.setFloat64(CurveRecord.rSquared, curve.rSquared, true);
  view.setFloat64(CurveRecord.lowestSignal, curve.lowestSignal, true);
  view.setFloat64(CurveRecord.highestSignal, curve.highestSignal, true);
  view.setFloat64(CurveRecord.residualSumOfSquares, curve.residualSumOfSquares, true);
  return bytes;
}

export function encodeSampleSignals(signals: readonly number[]): Uint8Array {
  const bytes = new Uint8Array(listLength(signals.length, SampleSignalRecord.bytes));
  const view = new DataView(bytes.buffer);
  view.setUint32(ListLayout.count, signals.length, true);
  signals.forEach((signal, k) => view.setFloat64(listLength(k, SampleSignalRecord.bytes) + SampleSignalRecord.signal, signal, true));
  return bytes;
}

/** Decodes the concentrations read off a curve; anything shorter than its count decodes to none. */
export function decodeConcentrations(bytes: Uint8Array): CurveReading[] {
  if (bytes.byteLength < ListLayout.firstRecord) return [];
  const view = recordView(bytes);
  const count = view.getUint32(ListLayout.count, true);
  if (bytes.byteLength < listLength(count, ConcentrationRecord.bytes)) return [];
  return Array.from({ length: count }, (_, k) => {
    const at = listLength(k, ConcentrationRecord.bytes);
    const flags = view.getUint32(at + ConcentrationRecord.flags, true);
    return {
      concentration: view.getFloat64(at + ConcentrationRecord.concentration, true),
      belowStandards: (flags & InversionFlagBit.belowStandards) !== 0,
      aboveStandards: (flags & InversionFlagBit.aboveStandards) !== 0,
      notInvertible: (flags & (InversionFlagBit.notInvertible | InversionFlagBit.signalNotFinite)) !== 0,
    };
  });
}
