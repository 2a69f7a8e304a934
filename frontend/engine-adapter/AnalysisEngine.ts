// The page-side adapter of the analysis engine. Each operation copies its inputs into blocks it
// requests from the engine, calls the engine once, copies the result out and releases every block.
import type { EngineExports } from "./engineExports";
import {
  ChannelOrderCode,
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

// Memory may move when it grows, so every access takes a fresh view.
function memoryBytes(engine: EngineExports, offset: number, length: number): Uint8Array {
  return new Uint8Array(engine.memory.buffer, offset, length);
}

/**
 * Bytes copied or touched in one slice by the gradual operations: memory the engine touches for the
 * first time can cost far more than the copy itself, so a millisecond's worth or so.
 */
const SLICE_BYTES = 1 << 18;

/**
 * Milliseconds of slices one task of a gradual operation runs before it waits: short enough to go
 * unnoticed, long enough that a web view slow to start the next task still gets through tens of
 * megabytes in a few tenths of a second.
 */
const TASK_BUDGET_MS = 8;

/** Waited for between two tasks of a gradual operation: the rest of the interface's work goes first. */
export type Pause = () => Promise<void>;

/**
 * Runs `slice` over 0 … `length` a SLICE_BYTES step at a time, as many steps per task as
 * `taskBudgetMs` allows, with `pause` waited for between tasks; after a pause, goes on only while
 * `wanted` says so. Answers whether it got to the end.
 */
async function inSlices(
  length: number,
  slice: (from: number, to: number) => void,
  pause: Pause,
  taskBudgetMs: number,
  wanted: () => boolean = () => true,
): Promise<boolean> {
  let taskStart = performance.now();
  for (let at = 0; at < length; at += SLICE_BYTES) {
    if (at > 0 && performance.now() - taskStart >= taskBudgetMs) {
      await pause();
      if (!wanted()) return false;
      taskStart = performance.now();
    }
    slice(at, Math.min(length, at + SLICE_BYTES));
  }
  return true;
}

/** A new task, without the delay nested timers get: what the thread has to do meanwhile goes first. */
export const nextTask: Pause = () =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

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

  private bytesAt(offset: number, length: number): Uint8Array {
    return memoryBytes(this.engine, offset, length);
  }
}

/** A picture of `channels` interleaved channels per pixel, row-major from the top row. */
export interface Picture<T extends Uint8Array | Uint16Array = Uint8Array | Uint16Array> {
  data: T;
  width: number;
  height: number;
  channels: number;
}

/** The levels of a raster at its own depth: 8-bit (Uint8Array) or 16-bit (Uint16Array). */
type Levels = Uint8Array | Uint16Array;

/**
 * A raster that stays in engine memory from one operation to the next (see `keptInEngine`), instead
 * of being copied in for every operation.
 */
export interface KeptRaster<T extends Levels = Levels> {
  readonly kept: T;
}

/**
 * `levels` to be kept in engine memory: the first operation given it copies it in, and later ones
 * with the same array find it there. The levels of a kept raster must never change.
 */
export function keptInEngine<T extends Levels>(levels: T): KeptRaster<T> {
  return { kept: levels };
}

function isKept(raster: ArrayLike<number> | KeptRaster): raster is KeptRaster {
  return "kept" in raster;
}

/**
 * How many rasters stay in engine memory at most: the measured and the detected raster of the image
 * shown and of the image before it, so that an undo across an image step finds them still there.
 * Beyond that the raster used least recently is released.
 */
export const KEPT_RASTERS = 4;

/** The rasters kept in engine memory, the one used least recently first. */
class KeptRasters {
  private readonly blocks = new Map<Levels, Block>();
  /** Rasters being copied in a few slices per task, with how many of their bytes are in. */
  private readonly filling = new Map<Levels, { block: Block; copied: number }>();

  constructor(private readonly engine: EngineExports) {}

  /** The block holding `levels`, copied in when it is not there yet (the rest of it, when it is being copied). */
  blockOf(levels: Levels): Block {
    const kept = this.blocks.get(levels);
    this.blocks.delete(levels);
    if (kept !== undefined) {
      this.blocks.set(levels, kept);
      return kept;
    }
    const filling = this.filling.get(levels);
    if (filling !== undefined) {
      this.copyIn(levels, filling.block, filling.copied, filling.block.length);
      return this.adopt(levels, filling.block);
    }
    this.makeRoom();
    return this.adopt(levels, new CallBlocks(this.engine).stage(bytesOf(levels)));
  }

  /** Copies `levels` in a few slices per task (see `inSlices`), unless a use copies the rest first. */
  async fill(levels: Levels, pause: Pause, taskBudgetMs: number): Promise<void> {
    if (this.blocks.has(levels) || this.filling.has(levels)) return;
    this.makeRoom();
    const length = bytesOf(levels).length;
    const filling = { block: new CallBlocks(this.engine).request(length), copied: 0 };
    this.filling.set(levels, filling);
    const copy = (from: number, to: number) => {
      this.copyIn(levels, filling.block, from, to);
      filling.copied = to;
    };
    if (await inSlices(length, copy, pause, taskBudgetMs, () => this.filling.get(levels) === filling)) this.adopt(levels, filling.block);
  }

  private copyIn(levels: Levels, block: Block, from: number, to: number): void {
    if (to > from) memoryBytes(this.engine, block.offset + from, to - from).set(bytesOf(levels).subarray(from, to));
  }

  private adopt(levels: Levels, block: Block): Block {
    this.filling.delete(levels);
    if (block.length > 0) this.blocks.set(levels, block);
    return block;
  }

  /** Releases the rasters used least recently until one more may be kept. */
  private makeRoom(): void {
    for (const [oldest, block] of this.blocks) {
      if (this.blocks.size + this.filling.size < KEPT_RASTERS) break;
      this.blocks.delete(oldest);
      this.engine.fh_op_free(block.offset, block.length);
    }
  }
}

/** The bytes of a raster as the engine reads them: 16-bit levels little-endian, as typed arrays hold them here. */
function bytesOf(levels: Uint8Array | Uint16Array): Uint8Array {
  return levels instanceof Uint16Array ? new Uint8Array(levels.buffer, levels.byteOffset, levels.byteLength) : levels;
}

/** 16-bit little-endian levels read from bytes copied out of the engine. */
function levelsOf(bytes: Uint8Array): Uint16Array {
  return new Uint16Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 2);
}

export class AnalysisEngine {
  private readonly kept: KeptRasters;
  /** The memory being touched ahead of a coming image (`prepareMemoryAhead`). */
  private touchedAhead: CallBlocks | null = null;

  constructor(private readonly engine: EngineExports) {
    this.kept = new KeptRasters(engine);
  }

  /** Copies a kept raster into engine memory now, ahead of the operations that will use it. */
  keep(raster: KeptRaster): void {
    this.stopTouchingAhead();
    this.kept.blockOf(raster.kept);
  }

  /**
   * Copies a kept raster into engine memory ahead of the operations that will use it, in tasks of
   * `taskBudgetMs` with `pause` waited for between them; an operation that uses it meanwhile copies the rest.
   */
  keepGradually(raster: KeptRaster, pause: Pause, taskBudgetMs = TASK_BUDGET_MS): Promise<void> {
    this.stopTouchingAhead();
    return this.kept.fill(raster.kept, pause, taskBudgetMs);
  }

  /**
   * Touches `bytes` of engine memory in tasks of `taskBudgetMs`, with `pause` waited for between them,
   * and gives them back, so that an operation needing that much working memory later finds it touched.
   */
  async prepareWorkingMemory(bytes: number, pause: Pause, taskBudgetMs = TASK_BUDGET_MS): Promise<void> {
    this.stopTouchingAhead();
    const blocks = new CallBlocks(this.engine);
    try {
      const { offset } = blocks.request(bytes);
      await inSlices(bytes, this.zeroesFrom(offset), pause, taskBudgetMs);
    } finally {
      blocks.releaseAll();
    }
  }

  /**
   * Touches `bytes` of engine memory ahead of the operations of a coming image, unless engine memory
   * is that large already (it grows only for work done in it). The first use of engine memory
   * meanwhile ends it and takes that memory, the touched part first.
   */
  async prepareMemoryAhead(bytes: number, pause: Pause): Promise<void> {
    if (this.touchedAhead !== null || this.engine.memory.buffer.byteLength >= bytes) return;
    const blocks = new CallBlocks(this.engine);
    const { offset } = blocks.request(bytes);
    this.touchedAhead = blocks;
    if (await inSlices(bytes, this.zeroesFrom(offset), pause, TASK_BUDGET_MS, () => this.touchedAhead === blocks)) this.stopTouchingAhead();
  }

  /** What writes zeros over engine memory from `offset + from` to `offset + to`. */
  private zeroesFrom(offset: number): (from: number, to: number) => void {
    return (from, to) => memoryBytes(this.engine, offset + from, to - from).fill(0);
  }

  /** Gives back the memory being touched ahead, if any. */
  private stopTouchingAhead(): void {
    this.touchedAhead?.releaseAll();
    this.touchedAhead = null;
  }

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

  /**
   * The grey raster of `rgbaToGrayscale`, by the same rule, of pixels of four 8-bit channels, R, G, B
   * and a fourth byte (B, G, R and a fourth byte when `blueFirst`), written into `gray`.
   */
  pixelsToGrayscale(pixels: ArrayLike<number>, width: number, height: number, gray: Uint8Array, blueFirst: boolean): void {
    this.call((blocks) => {
      const input = blocks.stage(pixels);
      const out = blocks.request(width * height);
      const order = blueFirst ? ChannelOrderCode.blueFirst : ChannelOrderCode.redFirst;
      const written = this.engine.fh_op_g_ordered(input.offset, input.length, width, height, order, out.offset) >>> 0;
      if (written === 0) throw new Error(`The analysis engine refused to convert a ${width} × ${height} picture`);
      gray.set(memoryBytes(this.engine, out.offset, written));
    });
  }

  /**
   * The page's grey raster of pixels of four 8-bit channels, R, G, B and alpha (B, G, R and a fourth
   * byte when `blueFirst`), written into `gray`: the luma of `gray16` at 8 bits (not the rule of
   * `rgbaToGrayscale`), the fourth byte ignored.
   */
  pixelsToLuma(pixels: ArrayLike<number>, width: number, height: number, gray: Uint8Array, blueFirst = false): void {
    this.call((blocks) => {
      const input = blocks.stage(pixels);
      const out = blocks.request(width * height);
      const order = blueFirst ? ChannelOrderCode.blueFirst : ChannelOrderCode.redFirst;
      const written = this.engine.fh_op_g8(input.offset, input.length, width, height, 4, order, out.offset) >>> 0;
      if (written === 0) throw new Error(`The analysis engine refused to convert a ${width} × ${height} picture`);
      gray.set(memoryBytes(this.engine, out.offset, written));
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
    gray: ArrayLike<number> | KeptRaster<Uint8Array>,
    width: number,
    height: number,
    sensitivity: number,
    polarity: Polarity,
    method: ThresholdMethod,
  ): Detection[] {
    return this.call((blocks) => {
      const input = this.input(blocks, gray);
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

  /**
   * A picture of `channels` interleaved 8-bit (Uint8Array) or 16-bit (Uint16Array) channels resampled to
   * `newWidth` × `newHeight` by the engine's exact area averaging, in the same layout.
   */
  resample<T extends Uint8Array | Uint16Array>(
    picture: Picture<T>,
    newWidth: number,
    newHeight: number,
  ): Picture<T> {
    return this.call((blocks) => {
      const { data, width, height, channels } = picture;
      const input = blocks.stage(bytesOf(data));
      const out = blocks.request(newWidth * newHeight * channels * data.BYTES_PER_ELEMENT);
      const written =
        this.engine.fh_op_resample(
          input.offset,
          input.length,
          width,
          height,
          channels,
          data.BYTES_PER_ELEMENT,
          newWidth,
          newHeight,
          out.offset,
        ) >>> 0;
      if (written === 0) throw new Error(`The analysis engine refused to resample a ${width} × ${height} picture`);
      const bytes = blocks.copyOut(out.offset, written);
      const resampled = (data instanceof Uint16Array ? levelsOf(bytes) : bytes) as T;
      return { data: resampled, width: newWidth, height: newHeight, channels };
    });
  }

  /** The 16-bit grey raster of a picture of 16-bit channels (grey, grey and alpha, RGB or RGBA). */
  gray16(picture: Picture<Uint16Array>): Uint16Array {
    return this.call((blocks) => {
      const { data, width, height, channels } = picture;
      const input = blocks.stage(bytesOf(data));
      const out = blocks.request(2 * width * height);
      const written = this.engine.fh_op_g16(input.offset, input.length, width, height, channels, out.offset) >>> 0;
      if (written === 0) throw new Error(`The analysis engine refused to convert a ${width} × ${height} picture`);
      return levelsOf(blocks.copyOut(out.offset, written));
    });
  }

  /**
   * One measurement record per ROI, in list order, in the raster's own levels: an 8-bit raster
   * (Uint8Array) or a 16-bit one (Uint16Array), whose top level 65535 stands for saturation and OD.
   */
  quantify(
    gray: Levels | KeptRaster,
    width: number,
    height: number,
    rois: readonly RoiCircle[],
    polarity: Polarity,
    settings: QuantSettings,
  ): RoiResult[] {
    return this.call((blocks) => {
      const input = this.input(blocks, gray);
      const roiList = blocks.stage(encodeRoiList(rois));
      const settingsRecord = blocks.stage(encodeQuantSettings(settings));
      const out = blocks.request(quantificationCapacity(rois.length));
      const levels = isKept(gray) ? gray.kept : gray;
      const operation = levels instanceof Uint16Array ? this.engine.fh_op_q16 : this.engine.fh_op_q;
      const written =
        operation(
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

  /** A raster's block: the kept one, or a copy staged for this operation alone. */
  private input(blocks: CallBlocks, raster: ArrayLike<number> | KeptRaster): Block {
    if (isKept(raster)) return this.kept.blockOf(raster.kept);
    return blocks.stage(raster instanceof Uint16Array ? bytesOf(raster) : raster);
  }

  private call<T>(operation: (blocks: CallBlocks) => T): T {
    this.stopTouchingAhead();
    const blocks = new CallBlocks(this.engine);
    try {
      return operation(blocks);
    } finally {
      blocks.releaseAll();
    }
  }
}
