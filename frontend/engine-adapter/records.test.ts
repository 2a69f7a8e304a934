import { describe, expect, it } from "vitest";
import type { EngineExports } from "./engineExports";
import { discRaster, membraneOnBench } from "./rasters.fixture";
import { engineModuleBytes } from "./realEngine.fixture";
import {
  CircleRecord,
  ConcentrationRecord,
  CurveModelCode,
  CurveRecord,
  curveCapacity,
  decodeCurve,
  DETECTION_CAPACITY,
  decodeDetections,
  decodeRoiResults,
  encodeCurveHeader,
  encodeQuantSettings,
  encodeRoiList,
  encodeSampleSignals,
  encodeStandards,
  ENGINE_INTERFACE_VERSION,
  FitStatusCode,
  InversionFlagBit,
  ListLayout,
  listLength,
  PolarityCode,
  quantificationCapacity,
  ResultRecord,
  RoiTypeCode,
  singlePrecisionBits,
  ThresholdMethodCode,
  VersionRecord,
  WEAK_EVIDENCE,
} from "./records";
import type { QuantSettings } from "./types";

function resultRecord(fields: { id: number; type: number; saturated: number; od: number; mean: number }): Uint8Array {
  const bytes = new Uint8Array(ResultRecord.bytes);
  const view = new DataView(bytes.buffer);
  view.setUint32(ResultRecord.id, fields.id, true);
  view.setUint32(ResultRecord.type, fields.type, true);
  view.setFloat32(ResultRecord.mean, fields.mean, true);
  view.setUint8(ResultRecord.saturated, fields.saturated);
  view.setFloat32(ResultRecord.od, fields.od, true);
  return bytes;
}

function resultBuffer(records: Uint8Array[]): Uint8Array {
  const bytes = new Uint8Array(listLength(records.length, ResultRecord.bytes));
  new DataView(bytes.buffer).setUint32(ListLayout.count, records.length, true);
  records.forEach((record, k) => bytes.set(record, listLength(k, ResultRecord.bytes)));
  return bytes;
}

describe("result decoding", () => {
  it.each([0, 1, 3])("decodes a buffer shorter than 4 bytes (%i) to an empty list", (length) => {
    expect(decodeDetections(new Uint8Array(length))).toEqual([]);
    expect(decodeRoiResults(new Uint8Array(length))).toEqual([]);
  });

  it("decodes detection records in order, widening the single-precision fields", () => {
    const bytes = new Uint8Array(listLength(2, CircleRecord.bytes));
    const view = new DataView(bytes.buffer);
    view.setUint32(ListLayout.count, 2, true);
    [[1, 10.5, 20.25, 0.1], [2, 3, 4, 5]].forEach(([id, cx, cy, radius], k) => {
      const at = listLength(k, CircleRecord.bytes);
      view.setUint32(at + CircleRecord.id, id!, true);
      view.setFloat32(at + CircleRecord.cx, cx!, true);
      view.setFloat32(at + CircleRecord.cy, cy!, true);
      view.setFloat32(at + CircleRecord.radius, radius!, true);
    });
    expect(decodeDetections(bytes)).toEqual([
      { id: 1, cx: 10.5, cy: 20.25, radius: Math.fround(0.1) },
      { id: 2, cx: 3, cy: 4, radius: 5 },
    ]);
  });

  it("maps the type code, the saturation byte and a NaN optical density", () => {
    const results = decodeRoiResults(
      resultBuffer([
        resultRecord({ id: 3, type: 0, saturated: 0, od: NaN, mean: 12.5 }),
        resultRecord({ id: 8, type: 2, saturated: 7, od: 0, mean: 255 }),
      ]),
    );
    expect(results.map(({ id, type, saturated, od, mean }) => ({ id, type, saturated, od, mean }))).toEqual([
      { id: 3, type: "sample", saturated: false, od: null, mean: 12.5 },
      { id: 8, type: "standard", saturated: true, od: 0, mean: 255 },
    ]);
  });
});

/** The module's raw operations, including the threshold operation that the adapter does not offer. */
interface RawEngine extends EngineExports {
  fh_op_t(gray: number, grayLength: number, method: number): number;
}

/** Runs raw engine calls on staged inputs and reads their output blocks. */
function rawCalls() {
  const engine = new WebAssembly.Instance(new WebAssembly.Module(engineModuleBytes()), {}).exports as unknown as RawEngine;
  const stage = (bytes: Uint8Array) => {
    const offset = engine.fh_op_alloc(Math.max(bytes.length, 1)) >>> 0;
    new Uint8Array(engine.memory.buffer, offset, bytes.length).set(bytes);
    return offset;
  };
  const output = (length: number) => ({ offset: stage(new Uint8Array(length)), length });
  // A copy of an output block: memory may move when it grows.
  const view = (block: { offset: number; length: number }) =>
    new DataView(new Uint8Array(engine.memory.buffer, block.offset, block.length).slice().buffer);
  return { engine, stage, output, view };
}

describe("the engine contract mirrored here, against the real module", () => {
  const { engine, stage, output, view } = rawCalls();

  const versionOut = output(VersionRecord.bytes);
  const versionWritten = engine.fh_op_v(versionOut.offset);

  const darkInterior = discRaster(60, 60, [{ cx: 30, cy: 30, radius: 12 }], 230, 40);
  const lightInterior = discRaster(60, 60, [{ cx: 30, cy: 30, radius: 12 }], 40, 230);
  const polarityOf = (gray: Uint8Array) => engine.fh_op_p(stage(gray), gray.length, 60, 60);
  const membraneOf = ({ gray, width, height }: { gray: Uint8Array; width: number; height: number }) =>
    engine.fh_op_membrane_polarity(stage(gray), gray.length, width, height);
  const onDarkBench = membraneOnBench(6, 4, { bench: 30, membrane: 200, dot: 90 });

  // 32 pixels of 50 and 32 of 200: each global method chooses its own level.
  const twoLevels = new Uint8Array(64).map((_, i) => (i < 32 ? 50 : 200));
  const levelOf = (method: number) => engine.fh_op_t(stage(twoLevels), twoLevels.length, method);

  const detectOn = (gray: Uint8Array, width: number, height: number, sensitivity: number, polarity: number, method: number) => {
    const out = output(DETECTION_CAPACITY);
    const written = engine.fh_op_d(stage(gray), gray.length, width, height, singlePrecisionBits(sensitivity), polarity, method, out.offset, out.length);
    return { written, record: view(out) };
  };
  // A 7 × 7 square, 30 levels below its membrane: too small for the global methods, not for the adaptive one.
  const shallowSquare = new Uint8Array(200 * 200).fill(200);
  for (let y = 100; y < 107; y++) shallowSquare.fill(170, y * 200 + 100, y * 200 + 107);
  const spotsOfSquare = (method: number) =>
    detectOn(shallowSquare, 200, 200, 0.3, PolarityCode.darkOnLight, method).record.getUint32(ListLayout.count, true);
  const oneDisc = detectOn(discRaster(120, 110, [{ cx: 80, cy: 30, radius: 8 }]), 120, 110, 1, PolarityCode.darkOnLight, ThresholdMethodCode.otsu);
  const detection = (field: number) => oneDisc.record.getFloat32(listLength(0, CircleRecord.bytes) + field, true);

  // A dot of 100 on a membrane of 200 (ROI 7), and a saturated patch (ROI 9).
  const blot = discRaster(160, 120, [{ cx: 50, cy: 50, radius: 10 }], 200, 100);
  for (let y = 40; y < 80; y++) blot.fill(255, y * 160 + 110, y * 160 + 150);
  const rois = encodeRoiList([{ id: 7, cx: 50, cy: 50, radius: 10 }, { id: 9, cx: 130, cy: 60, radius: 5 }]);
  const quantify = (settings: QuantSettings, polarity: number) => {
    const out = output(quantificationCapacity(2));
    const record = encodeQuantSettings(settings);
    const written = engine.fh_op_q(stage(blot), blot.length, 160, 120, stage(rois), rois.length, stage(record), record.length, polarity, out.offset, out.length);
    const results = view(out);
    const field = (roi: number, offset: number) => results.getFloat32(listLength(roi, ResultRecord.bytes) + offset, true);
    return { written, results, field };
  };
  const annularOd: QuantSettings = { quantMode: "od", backgroundMethod: "annular", rollingBallRadius: 60, saturationWarnPercent: 5 };
  const measured = quantify(annularOd, PolarityCode.darkOnLight);
  const dot = (offset: number) => measured.field(0, offset);
  const patch = (offset: number) => measured.field(1, offset);
  const firstRecord = listLength(0, ResultRecord.bytes);
  const secondRecord = listLength(1, ResultRecord.bytes);
  const rollingBall = (radius: number) =>
    quantify({ ...annularOd, backgroundMethod: "rolling-ball", rollingBallRadius: radius }, PolarityCode.darkOnLight).field(0, ResultRecord.background);

  it.each<[string, () => number | boolean, number | boolean]>([
    ["fh_op_v writes a version record of its length", () => versionWritten, VersionRecord.bytes],
    ["the version is the one this page was built with", () => view(versionOut).getUint32(VersionRecord.version, true), ENGINE_INTERFACE_VERSION],
    ["darkOnLight is the polarity of dark spots inside a light membrane", () => polarityOf(darkInterior), PolarityCode.darkOnLight],
    ["lightOnDark is the polarity of light spots inside a dark membrane", () => polarityOf(lightInterior), PolarityCode.lightOnDark],
    ["the membrane polarity answers darkOnLight for dark dots on a membrane on a dark bench", () => membraneOf(onDarkBench), PolarityCode.darkOnLight],
    ["it adds the weak-evidence flag when nothing is enclosed", () => membraneOf({ gray: new Uint8Array(400).fill(200), width: 20, height: 20 }), PolarityCode.darkOnLight + WEAK_EVIDENCE],
    ["otsu keeps the lowest of equal variances", () => levelOf(ThresholdMethodCode.otsu), 50],
    ["triangle takes the farthest bin after the peak", () => levelOf(ThresholdMethodCode.triangle), 51],
    ["isodata settles between the two means", () => levelOf(ThresholdMethodCode.isodata), 125],
    ["li minimises the cross entropy", () => levelOf(ThresholdMethodCode.li), 108],
    ["adaptive is no global method", () => levelOf(ThresholdMethodCode.adaptive), 128],
    ["adaptive detection accepts a 49-pixel spot", () => spotsOfSquare(ThresholdMethodCode.adaptive), 1],
    ["global detection rejects it", () => spotsOfSquare(ThresholdMethodCode.otsu), 0],
    ["a detection list is its count and its records", () => oneDisc.written, listLength(1, CircleRecord.bytes)],
    ["detection id", () => oneDisc.record.getUint32(listLength(0, CircleRecord.bytes) + CircleRecord.id, true), 1],
    ["detection cx", () => Math.abs(detection(CircleRecord.cx) - 80) <= 0.5, true],
    ["detection cy", () => Math.abs(detection(CircleRecord.cy) - 30) <= 0.5, true],
    ["detection radius", () => Math.abs(detection(CircleRecord.radius) - 8) <= 0.5, true],
    ["a result list is its count and its records", () => measured.written, quantificationCapacity(2)],
    ["result count", () => measured.results.getUint32(ListLayout.count, true), 2],
    ["result id (ROI list id)", () => measured.results.getUint32(secondRecord + ResultRecord.id, true), 9],
    ["result type", () => measured.results.getUint32(firstRecord + ResultRecord.type, true), RoiTypeCode.sample],
    ["result mean", () => dot(ResultRecord.mean), 100],
    ["result integratedDensity (317 pixels)", () => dot(ResultRecord.integratedDensity), 31700],
    ["result background (annular)", () => dot(ResultRecord.background), 200],
    ["result corrected (darkOnLight)", () => dot(ResultRecord.corrected), 100],
    ["result relativePercent of the stronger ROI", () => dot(ResultRecord.relativePercent), 100],
    ["result saturated below the warning", () => measured.results.getUint8(firstRecord + ResultRecord.saturated), 0],
    ["result saturated at the warning", () => measured.results.getUint8(secondRecord + ResultRecord.saturated), 1],
    ["result saturatedPercent", () => patch(ResultRecord.saturatedPercent), 100],
    ["result rawIntDen", () => dot(ResultRecord.rawIntDen), 31700],
    ["result ctcf", () => dot(ResultRecord.ctcf), -31700],
    ["result od (opticalDensity)", () => Math.abs(dot(ResultRecord.od) - Math.log10(2.55)) < 1e-6, true],
    ["grayscale leaves od out", () => Number.isNaN(quantify({ ...annularOd, quantMode: "grayscale" }, PolarityCode.darkOnLight).field(0, ResultRecord.od)), true],
    ["lightOnDark corrects the other way", () => quantify(annularOd, PolarityCode.lightOnDark).field(0, ResultRecord.corrected), 0],
    ["rollingBall sinks into the dot with a small radius", () => rollingBall(1) < 199 && rollingBall(1) > 190, true],
    ["rollingBallRadius is read: a larger ball stays closer to the membrane", () => rollingBall(60) > rollingBall(1), true],
    ["saturationWarnPercent is read", () => quantify({ ...annularOd, saturationWarnPercent: 100.5 }, PolarityCode.darkOnLight).results.getUint8(secondRecord + ResultRecord.saturated), 0],
  ])("%s", (_, observe, expected) => {
    expect(observe()).toBe(expected);
  });
});

describe("the standard-curve records mirrored here, against the real module", () => {
  const { engine, stage, output, view } = rawCalls();
  const fit = (concentrations: number[], signals: number[], model: number) => {
    const standards = encodeStandards(concentrations.map((concentration, k) => ({ concentration, signal: signals[k]! })));
    const out = output(curveCapacity(concentrations.length));
    const written = engine.fh_op_fit(stage(standards), standards.length, model, out.offset, out.length);
    return { written, record: view(out), bytes: new Uint8Array(view(out).buffer) };
  };
  // y = 2x + 1 exactly, and a series whose signals never change.
  const line = fit([1, 2, 3, 4], [3, 5, 7, 9], CurveModelCode.linear);
  const origin = fit([1, 2, 4], [2, 4, 8], CurveModelCode["linear-through-origin"]);
  const flat = fit([1, 2, 4, 8], [5, 5, 5, 5], CurveModelCode["four-parameter-logistic"]);
  const rising = fit([1, 2, 4, 8, 16, 32], [0.1, 0.3, 0.9, 1.7, 2.2, 2.4], CurveModelCode["four-parameter-logistic"]);
  const real = (curve: typeof line, at: number) => curve.record.getFloat64(at, true);
  const invert = (header: Uint8Array, signals: number[]) => {
    const samples = encodeSampleSignals(signals);
    const out = output(listLength(signals.length, ConcentrationRecord.bytes));
    const written = engine.fh_op_invert(stage(header), header.length, stage(samples), samples.length, out.offset, out.length);
    const record = view(out);
    return {
      written,
      concentration: (k: number) => record.getFloat64(listLength(k, ConcentrationRecord.bytes) + ConcentrationRecord.concentration, true),
      flags: (k: number) => record.getUint32(listLength(k, ConcentrationRecord.bytes) + ConcentrationRecord.flags, true),
    };
  };
  const readLine = invert(encodeCurveHeader(decodeCurve(line.bytes)!), [6, 1, 11, NaN]);
  const readFlat = decodeCurve(flat.bytes)!;

  it.each<[string, () => number | boolean, number | boolean]>([
    ["a curve is its header and one residual per standard", () => line.written, curveCapacity(4)],
    ["curve status", () => line.record.getUint32(CurveRecord.status, true), FitStatusCode.fitted],
    ["curve model", () => line.record.getUint32(CurveRecord.model, true), CurveModelCode.linear],
    ["curve count", () => line.record.getUint32(CurveRecord.count, true), 4],
    ["curve slope", () => real(line, CurveRecord.parameters), 2],
    ["curve intercept", () => real(line, CurveRecord.parameters + 8), 1],
    ["the third parameter of a line is NaN", () => Number.isNaN(real(line, CurveRecord.parameters + 16)), true],
    ["curve rSquared", () => real(line, CurveRecord.rSquared), 1],
    ["curve lowestSignal", () => real(line, CurveRecord.lowestSignal), 3],
    ["curve highestSignal", () => real(line, CurveRecord.highestSignal), 9],
    ["curve residualSumOfSquares", () => real(line, CurveRecord.residualSumOfSquares), 0],
    ["curve residual", () => real(line, curveCapacity(3)), 0],
    ["linear-through-origin has no intercept", () => real(origin, CurveRecord.parameters + 8), 0],
    ["its slope", () => real(origin, CurveRecord.parameters), 2],
    ["flat signals are their own status", () => flat.record.getUint32(CurveRecord.status, true), FitStatusCode["flat-signals"]],
    ["and give NaN, not numbers", () => Number.isNaN(real(flat, CurveRecord.rSquared)), true],
    ["the logistic fit counts its steps", () => rising.record.getUint32(CurveRecord.iterations, true) > 0, true],
    ["its b is positive", () => real(rising, CurveRecord.parameters + 8) > 0, true],
    ["its c lies inside the standards", () => real(rising, CurveRecord.parameters + 16) > 1 && real(rising, CurveRecord.parameters + 16) < 32, true],
    ["an inversion list is its count and its records", () => readLine.written, listLength(4, ConcentrationRecord.bytes)],
    ["concentration", () => readLine.concentration(0), 2.5],
    ["belowStandards", () => readLine.flags(1), InversionFlagBit.belowStandards],
    ["its extrapolated concentration", () => readLine.concentration(1), 0],
    ["aboveStandards", () => readLine.flags(2), InversionFlagBit.aboveStandards],
    ["signalNotFinite", () => readLine.flags(3), InversionFlagBit.signalNotFinite],
    ["a flat line is notInvertible", () => invert(encodeCurveHeader(decodeCurve(fit([1, 2, 3], [1, 2, 1], CurveModelCode.linear).bytes)!), [1.5]).flags(0), InversionFlagBit.notInvertible],
    ["a curve that is not fitted is refused", () => invert(encodeCurveHeader(readFlat), [1]).written, 0],
  ])("%s", (_, observe, expected) => {
    expect(observe()).toBe(expected);
  });

  it("decodes what the module wrote and encodes the same header back", () => {
    const curve = decodeCurve(rising.bytes)!;
    expect(curve.model).toBe("four-parameter-logistic");
    expect(curve.residuals).toHaveLength(6);
    expect(encodeCurveHeader(curve)).toEqual(rising.bytes.slice(0, CurveRecord.headerBytes));
    expect(decodeCurve(rising.bytes.slice(0, CurveRecord.headerBytes - 1))).toBeNull();
    expect(decodeCurve(rising.bytes.slice(0, curveCapacity(5)))).toBeNull();
  });
});
