// The page-side adapter of the analysis engine. Each operation copies its inputs into blocks it
// requests from the engine, calls the engine once, copies the result out and releases every block.
import type { EngineExports } from "./engineExports";
import {
  ConcentrationRecord,
  CurveModelCode,
  curveCapacity,
  decodeConcentrations,
  decodeCurve,
  DETECTION_CAPACITY,
  decodeDetections,
  decodeRoiResults,
  encodeCurveHeader,
  encodeQuantSettings,
  encodeRoiList,
  encodeSampleSignals,
  encodeStandards,
  listLength,
  membranePolarityFromCode,
  polarityCode,
  polarityFromCode,
  quantificationCapacity,
  singlePrecisionBits,
  thresholdMethodCode,
} from "./records";
import type {
  CurveFit,
  CurveModel,
  CurveReading,
  CurveStandard,
  Detection,
  Polarity,
  PolarityVerdict,
  QuantSettings,
  RoiCircle,
  RoiResult,
  ThresholdMethod,
} from "./types";

/** The engine could not hand out a block: its memory is exhausted. */
export class EngineMemoryError extends Error {
  constructor(readonly requestedBytes: number) {
    super(`The analysis engine could not provide ${requestedBytes} bytes`);
    this.name = "EngineMemoryError";
  }
}

// The allocator takes a signed 32-bit size.
const LARGEST_REQUEST = 0x7fffffff;

interface Block {
  offset: number;
  length: number;
}

/** The blocks of one adapter operation; all of them are released when the operation ends. */
class CallBlocks {
  private readonly held: Block[] = [];

  constructor(private readonly engine: EngineExports) {}

  /** A block of exactly `length` bytes; a zero length travels as offset 0. */
  request(length: number): Block {
    if (length === 0) return { offset: 0, length: 0 };
    const offset = length > LARGEST_REQUEST ? 0 : this.engine.fh_op_alloc(length) >>> 0;
    if (offset === 0) throw new EngineMemoryError(length);
    const block = { offset, length };
    this.held.push(block);
    return block;
  }

  /** A block holding a copy of `bytes`. */
  stage(bytes: ArrayLike<number>): Block {
    const block = this.request(bytes.length);
    if (block.length > 0) this.bytesAt(block.offset, block.length).set(bytes);
    return block;
  }

  /** A copy of `length` bytes starting at `offset`. */
  copyOut(offset: number, length: number): Uint8Array {
    return length === 0 ? new Uint8Array(0) : this.bytesAt(offset, length).slice();
  }

  releaseAll(): void {
    for (const block of this.held.splice(0).reverse()) this.engine.fh_op_free(block.offset, block.length);
  }

  // Memory may move when it grows, so every access takes a fresh view.
  private bytesAt(offset: number, length: number): Uint8Array {
    return new Uint8Array(this.engine.memory.buffer, offset, length);
  }
}

export class AnalysisEngine {
  constructor(private readonly engine: EngineExports) {}

  /** The engine's interface version. */
  version(): number {
    return this.call((blocks) => {
      const out = blocks.request(4);
      this.engine.fh_op_v(out.offset);
      return new DataView(blocks.copyOut(out.offset, 4).buffer).getUint32(0, true);
    });
  }

  /** The engine's grey raster of an RGBA raster; empty when the engine refuses the arguments. */
  rgbaToGrayscale(rgba: ArrayLike<number>, width: number, height: number): Uint8Array {
    return this.call((blocks) => {
      const input = blocks.stage(rgba);
      const out = blocks.request(width * height);
      const written = this.engine.fh_op_g(input.offset, input.length, width, height, out.offset) >>> 0;
      return blocks.copyOut(out.offset, written);
    });
  }

  /** The engine's polarity verdict on a grey raster. */
  detectPolarity(gray: ArrayLike<number>, width: number, height: number): Polarity {
    return this.call((blocks) => {
      const input = blocks.stage(gray);
      return polarityFromCode(this.engine.fh_op_p(input.offset, input.length, width, height) >>> 0);
    });
  }

  /**
   * The polarity of a photographed or scanned membrane: the dots judged against the membrane found
   * as the dominant grey population, with whether that evidence is weak.
   */
  membranePolarity(gray: ArrayLike<number>, width: number, height: number): PolarityVerdict {
    return this.call((blocks) => {
      const input = blocks.stage(gray);
      return membranePolarityFromCode(this.engine.fh_op_membrane_polarity(input.offset, input.length, width, height) >>> 0);
    });
  }

  /** The spots of a grey raster; no spots at all when more than 1,024 pass the filters. */
  detect(
    gray: ArrayLike<number>,
    width: number,
    height: number,
    sensitivity: number,
    polarity: Polarity,
    method: ThresholdMethod,
  ): Detection[] {
    return this.call((blocks) => {
      const input = blocks.stage(gray);
      const out = blocks.request(DETECTION_CAPACITY);
      const written =
        this.engine.fh_op_d(
          input.offset,
          input.length,
          width,
          height,
          singlePrecisionBits(sensitivity),
          polarityCode(polarity),
          thresholdMethodCode(method),
          out.offset,
          out.length,
        ) >>> 0;
      return decodeDetections(blocks.copyOut(out.offset, written));
    });
  }

  /** One measurement record per ROI, in list order. */
  quantify(
    gray: ArrayLike<number>,
    width: number,
    height: number,
    rois: readonly RoiCircle[],
    polarity: Polarity,
    settings: QuantSettings,
  ): RoiResult[] {
    return this.call((blocks) => {
      const input = blocks.stage(gray);
      const roiList = blocks.stage(encodeRoiList(rois));
      const settingsRecord = blocks.stage(encodeQuantSettings(settings));
      const out = blocks.request(quantificationCapacity(rois.length));
      const written =
        this.engine.fh_op_q(
          input.offset,
          input.length,
          width,
          height,
          roiList.offset,
          roiList.length,
          settingsRecord.offset,
          settingsRecord.length,
          polarityCode(polarity),
          out.offset,
          out.length,
        ) >>> 0;
      return decodeRoiResults(blocks.copyOut(out.offset, written));
    });
  }

  /**
   * The standard curve of `model` through the standards, by least squares in the signal. Degenerate
   * standards give a curve whose status says why and whose reals are all NaN; null when the engine
   * refuses the arguments.
   */
  fitCurve(standards: readonly CurveStandard[], model: CurveModel): CurveFit | null {
    return this.call((blocks) => {
      const input = blocks.stage(encodeStandards(standards));
      const out = blocks.request(curveCapacity(standards.length));
      const written = this.engine.fh_op_fit(input.offset, input.length, CurveModelCode[model], out.offset, out.length) >>> 0;
      return decodeCurve(blocks.copyOut(out.offset, written));
    });
  }

  /** The concentration of each signal read off a fitted curve, in order; empty when the curve is not fitted. */
  readConcentrations(curve: CurveFit, signals: readonly number[]): CurveReading[] {
    if (curve.status !== "fitted") return [];
    return this.call((blocks) => {
      const header = blocks.stage(encodeCurveHeader(curve));
      const input = blocks.stage(encodeSampleSignals(signals));
      const out = blocks.request(listLength(signals.length, ConcentrationRecord.bytes));
      const written =
        this.engine.fh_op_invert(header.offset, header.length, input.offset, input.length, out.offset, out.length) >>> 0;
      return decodeConcentrations(blocks.copyOut(out.offset, written));
    });
  }

  private call<T>(operation: (blocks: CallBlocks) => T): T {
    const blocks = new CallBlocks(this.engine);
    try {
      return operation(blocks);
    } finally {
      blocks.releaseAll();
    }
  }
}
