// Replays the native engine's recorded calls (see differential_cases.cpp) against the WebAssembly
// module and requires the same return value and the same output bytes for every call. Then checks
// that repeating a call does not grow the module's memory.
//
// usage: node differential.mjs MODULE.wasm CASES.bin
import { readFileSync } from 'node:fs';

const kOperations = [
  'fh_op_g', 'fh_op_p', 'fh_op_t', 'fh_op_m', 'fh_op_d', 'fh_op_q', 'fh_op_r', 'fh_op_membrane_polarity',
  'fh_op_fit', 'fh_op_invert', 'fh_op_q16', 'fh_op_r16', 'fh_op_resample', 'fh_op_g16', 'fh_op_g8', 'fh_op_g_ordered',
];
const kCanary = 0xcd;

const [modulePath, casePath] = process.argv.slice(2);
const module = new WebAssembly.Module(readFileSync(modulePath));
if (WebAssembly.Module.imports(module).length !== 0) throw new Error('the engine module must import nothing');
const engine = new WebAssembly.Instance(module, {}).exports;

const file = readFileSync(casePath);
let position = 0;
const u32 = () => {
  const value = file.readUInt32LE(position);
  position += 4;
  return value;
};
if (file.toString('latin1', 0, 4) !== 'MCDF') throw new Error('not a case file');
position = 4;
const buffers = [];
for (let count = u32(), i = 0; i < count; i++) {
  const length = u32();
  buffers.push(file.subarray(position, position + length));
  position += length;
}

function stage(bytes) {
  const size = Math.max(bytes.length, 1);
  const offset = engine.fh_op_alloc(size) >>> 0;
  if (offset === 0) throw new Error('module memory exhausted');
  new Uint8Array(engine.memory.buffer, offset, bytes.length).set(bytes);
  return { offset, size };
}

function call(testCase) {
  const blocks = [];
  const output = stage(new Uint8Array(testCase.outputSize).fill(kCanary));
  blocks.push(output);
  const values = testCase.arguments.map(({ kind, value }) => {
    if (kind === 0) return value;
    if (kind === 2) return output.offset;
    const block = stage(buffers[value]);
    blocks.push(block);
    return block.offset;
  });
  const result = engine[kOperations[testCase.operation]](...values) >>> 0;
  const produced = new Uint8Array(engine.memory.buffer, output.offset, testCase.outputSize).slice();
  for (const block of blocks) engine.fh_op_free(block.offset, block.size);
  return { result, produced };
}

const cases = [];
let mismatches = 0;
for (let count = u32(), i = 0; i < count; i++) {
  const testCase = { operation: u32(), arguments: [] };
  for (let n = u32(), j = 0; j < n; j++) testCase.arguments.push({ kind: u32(), value: u32() });
  testCase.outputSize = u32();
  const expectedResult = u32();
  const expected = file.subarray(position, position + testCase.outputSize);
  position += testCase.outputSize;
  cases.push(testCase);

  const { result, produced } = call(testCase);
  const firstDifference = produced.findIndex((byte, k) => byte !== expected[k]);
  if (result !== expectedResult || firstDifference !== -1) {
    mismatches++;
    if (mismatches <= 10) {
      console.error(`case ${i} (${kOperations[testCase.operation]}): module returned ${result}, native ${expectedResult}` +
        (firstDifference === -1 ? '' : `; first differing output byte ${firstDifference}`));
    }
  }
}

let grown = 0;
for (let operation = 0; operation < kOperations.length; operation++) {
  const testCase = cases.filter((c) => c.operation === operation).at(-1);
  call(testCase);
  const size = engine.memory.buffer.byteLength;
  for (let i = 0; i < 100; i++) call(testCase);
  if (engine.memory.buffer.byteLength !== size) {
    grown++;
    console.error(`${kOperations[operation]}: memory grew from ${size} to ${engine.memory.buffer.byteLength} bytes over 100 calls`);
  }
}

console.log(`${cases.length - mismatches} passed, ${mismatches} failed` + (grown ? ` (and ${grown} operations grew memory)` : ''));
process.exit(mismatches === 0 && grown === 0 ? 0 : 1);
