// Benchmarks the engine's WebAssembly module under Node on the native benchmark's workloads, runs the
// native benchmark, and prints the median milliseconds per call of both and their ratio.
//
// usage: node engine_bench.mjs MODULE.wasm NATIVE_BENCH_BINARY
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [modulePath, nativeBench] = process.argv.slice(2);
const side = 4096;
const pixels = side * side;

const workloadDir = mkdtempSync(join(tmpdir(), 'maculon-bench-'));
execFileSync(nativeBench, [`--write-workloads=${workloadDir}`]);
const workload = (name) => new Uint8Array(readFileSync(join(workloadDir, name)));

const engine = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(modulePath)), {}).exports;
function stage(bytes) {
  const offset = engine.fh_op_alloc(bytes.length) >>> 0;
  new Uint8Array(engine.memory.buffer, offset, bytes.length).set(bytes);
  return offset;
}
const block = (size) => engine.fh_op_alloc(size) >>> 0;

const gray = stage(workload('gray.bin'));
const gray16 = stage(workload('gray16.bin'));
const rgba = stage(workload('rgba.bin'));
const rois = { 96: workload('rois-96.bin'), 1024: workload('rois-1024.bin') };
const roiBlocks = { 96: stage(rois[96]), 1024: stage(rois[1024]) };
const annular = stage(workload('annular.bin'));
const rollingBall = stage(workload('rolling-ball-60.bin'));
const standards = workload('standards-8.bin');
const standardsBlock = stage(standards);
const samples = workload('samples-1024.bin');
const samplesBlock = stage(samples);
rmSync(workloadDir, { recursive: true });

const grayOut = block(pixels);
const gray16Out = block(2 * pixels);
const detectCapacity = 4 + 1024 * 16;
const detectOut = block(detectCapacity);
const quantOut = block(4 + 56 * 1024);
const sensitivity = new Uint32Array(new Float32Array([0.65]).buffer)[0];
const quantify = (count, settings) => () =>
  engine.fh_op_q(gray, pixels, side, side, roiBlocks[count], rois[count].length, settings, 16, 0, quantOut,
    4 + 56 * count);
const quantify16 = (count, settings) => () =>
  engine.fh_op_q16(gray16, 2 * pixels, side, side, roiBlocks[count], rois[count].length, settings, 16, 0, quantOut,
    4 + 56 * count);

const curveLength = 80 + 8 * 8;
const curve = block(curveLength);
if (engine.fh_op_fit(standardsBlock, standards.length, 2, curve, curveLength) !== curveLength) {
  throw new Error('the benchmark standards were not fitted');
}
const invertCapacity = 4 + 16 * 1024;
const invertOut = block(invertCapacity);
const curveOut = block(curveLength);

const workloads = [
  ['fh_op_g gray 4096x4096', () => engine.fh_op_g(rgba, 4 * pixels, side, side, grayOut)],
  ['fh_op_d otsu 4096x4096', () => engine.fh_op_d(gray, pixels, side, side, sensitivity, 0, 0, detectOut, detectCapacity)],
  ['fh_op_d adaptive 4096x4096', () => engine.fh_op_d(gray, pixels, side, side, sensitivity, 0, 4, detectOut, detectCapacity)],
  ['fh_op_t otsu 4096x4096', () => engine.fh_op_t(gray, pixels, 0)],
  ['fh_op_t triangle 4096x4096', () => engine.fh_op_t(gray, pixels, 1)],
  ['fh_op_t isodata 4096x4096', () => engine.fh_op_t(gray, pixels, 2)],
  ['fh_op_t li 4096x4096', () => engine.fh_op_t(gray, pixels, 3)],
  // The same pixels as one column: the cost follows the pixel count, not the shape.
  ['fh_op_d adaptive 1x16777216', () => engine.fh_op_d(gray, pixels, 1, pixels, sensitivity, 0, 4, detectOut, detectCapacity)],
  ['fh_op_q annular 96 rois', quantify(96, annular)],
  ['fh_op_q annular 1024 rois', quantify(1024, annular)],
  ['fh_op_r rolling ball r60 4096x4096', () => engine.fh_op_r(gray, pixels, side, side, 60, grayOut)],
  // Repeated calls on the same raster use the remembered background image.
  ['fh_op_q rolling ball r60 96 rois, remembered', quantify(96, rollingBall)],
  ['fh_op_q16 annular 96 rois', quantify16(96, annular)],
  ['fh_op_q16 annular 1024 rois', quantify16(1024, annular)],
  ['fh_op_r16 rolling ball r60 4096x4096', () => engine.fh_op_r16(gray16, 2 * pixels, side, side, 60, gray16Out)],
  ['fh_op_q16 rolling ball r60 96 rois, remembered', quantify16(96, rollingBall)],
  // Calls that take microseconds are timed in batches (the third entry: calls per batch).
  ['fh_op_fit 4pl 8 standards', () => engine.fh_op_fit(standardsBlock, standards.length, 2, curveOut, curveLength), 100],
  ['fh_op_invert 4pl 1024 samples',
    () => engine.fh_op_invert(curve, curveLength, samplesBlock, samples.length, invertOut, invertCapacity), 10],
];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Median milliseconds per call, timing batches of `calls` calls.
function measure(run, calls) {
  for (let i = 0; i < 3 * calls; i++) run();  // warm-up, so that the optimising compiler has run
  const times = [];
  const started = performance.now();
  while (times.length < 5 || (times.length < 200 && performance.now() - started < 2000)) {
    const start = performance.now();
    for (let i = 0; i < calls; i++) run();
    times.push((performance.now() - start) / calls);
  }
  return median(times);
}

const moduleMedians = Object.fromEntries(workloads.map(([name, run, calls = 1]) => [name, measure(run, calls)]));

const nativeReport = JSON.parse(execFileSync(nativeBench, ['--benchmark_format=json'], { maxBuffer: 1 << 24 }));
const nativeMedians = Object.fromEntries(nativeReport.benchmarks
  .filter((b) => b.aggregate_name === 'median')
  .map((b) => [b.run_name.replace(/\/repeats:\d+$/, ''), b.real_time]));

console.log('operation                                    module ms   native ms   module/native');
for (const [name] of workloads) {
  const moduleMs = moduleMedians[name];
  const nativeMs = nativeMedians[name];
  console.log(`${name.padEnd(44)} ${moduleMs.toFixed(4).padStart(9)}   ${nativeMs.toFixed(4).padStart(9)}   ` +
    `${(moduleMs / nativeMs).toFixed(2).padStart(13)}`);
}
