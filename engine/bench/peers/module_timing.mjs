// Times the engine module's rolling ball and thresholds under Node on one 8-bit image of 4096 × 4096 raw
// bytes. usage: node module_timing.mjs MODULE.wasm IMAGE RUNS; prints one line per timed run:
// "name milliseconds". The first run of each is a warm-up.
import { readFileSync } from 'node:fs';

const [modulePath, imagePath, runsArgument] = process.argv.slice(2);
const runs = Number(runsArgument);
const side = 4096;
const pixels = side * side;

const engine = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(modulePath)), {}).exports;
const gray = engine.fh_op_alloc(pixels) >>> 0;
new Uint8Array(engine.memory.buffer, gray, pixels).set(readFileSync(imagePath));
const out = engine.fh_op_alloc(pixels) >>> 0;

const operations = [
  ['ball', () => engine.fh_op_r(gray, pixels, side, side, 60, out)],
  ['otsu', () => engine.fh_op_t(gray, pixels, 0)],
  ['triangle', () => engine.fh_op_t(gray, pixels, 1)],
  ['isodata', () => engine.fh_op_t(gray, pixels, 2)],
  ['li', () => engine.fh_op_t(gray, pixels, 3)],
];
for (const [name, operation] of operations) {
  for (let run = 0; run <= runs; run++) {
    const start = performance.now();
    operation();
    const elapsed = performance.now() - start;
    if (run > 0) console.log(`${name} ${elapsed.toFixed(4)}`);
  }
}
