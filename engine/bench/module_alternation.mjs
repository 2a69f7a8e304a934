// Times one operation of two or more builds of the engine module side by side in one Node process, their
// calls alternated, so that the load of a shared machine falls alike on all; prints each build's median
// milliseconds of wall and of processor time per call, after two warm-up calls each.
//
// usage: node module_alternation.mjs [--operation NAME] IMAGE CALLS MODULE.wasm MODULE.wasm…
// IMAGE is a 4096 × 4096 raster of 8-bit levels, such as the gray.bin that
// `engine_bench --write-workloads=DIR` writes. NAME is one of the operations below; the rolling ball
// unless given.
import { readFileSync } from 'node:fs';

const argumentsGiven = process.argv.slice(2);
const operationAt = argumentsGiven.indexOf('--operation');
const operationName = operationAt < 0 ? 'rolling-ball' : argumentsGiven.splice(operationAt, 2)[1];
const [imagePath, callsArgument, ...modulePaths] = argumentsGiven;
const calls = Number(callsArgument);
const side = 4096;
const pixels = side * side;
const image = readFileSync(imagePath);

const detectionCapacity = 4 + 1024 * 16;
const sensitivity = new Uint32Array(new Float32Array([0.65]).buffer)[0];
const detection = (method) => ({
  outBytes: detectionCapacity,
  call: (engine, gray, out) =>
    engine.fh_op_d(gray, pixels, side, side, sensitivity, 0, method, out, detectionCapacity) > 0,
});
/** Each operation: the bytes its result takes, and one call that answers whether the engine took it. */
const operations = {
  'rolling-ball': { outBytes: pixels, call: (engine, gray, out) => engine.fh_op_r(gray, pixels, side, side, 60, out) === pixels },
  'detect-otsu': detection(0),
  'detect-adaptive': detection(4),
};
const operation = operations[operationName];
if (operation === undefined) throw new Error(`unknown operation ${operationName}: one of ${Object.keys(operations).join(', ')}`);

const builds = modulePaths.map((path) => {
  const engine = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(path)), {}).exports;
  const gray = engine.fh_op_alloc(pixels) >>> 0;
  new Uint8Array(engine.memory.buffer, gray, pixels).set(image);
  const out = engine.fh_op_alloc(operation.outBytes) >>> 0;
  const call = () => {
    if (!operation.call(engine, gray, out)) throw new Error(`${path} refused the call`);
  };
  call();
  call();
  return { path, call, wall: [], processor: [] };
});

for (let round = 0; round < calls; round++) {
  for (const build of builds) {
    const started = performance.now();
    const processor = process.cpuUsage();
    build.call();
    const used = process.cpuUsage(processor);
    build.wall.push(performance.now() - started);
    build.processor.push((used.user + used.system) / 1000);
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

console.log(`${operationName}: median milliseconds over ${calls} alternated calls of each build`);
for (const build of builds) {
  const wall = median(build.wall).toFixed(1).padStart(8);
  const processor = median(build.processor).toFixed(1).padStart(8);
  console.log(`wall ${wall}   processor ${processor}   ${build.path}`);
}
