// Measures the desktop program as users get it, under Xvfb through WebKitWebDriver: its size, the
// time from launch to a drawn workbench and to a ready engine (medians over several starts), its
// memory after start (the program and its web-view processes), and the engine's speed inside this
// web view on the native benchmark's 4096 × 4096 workloads.
//
// usage: xvfb-run -a node webview_bench.mjs PATH_TO_MACULON PATH_TO_ENGINE_BENCH [starts]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep, startDriver } from '../tests/program_driver.mjs';

const [program, nativeBench, startsArgument] = process.argv.slice(2);
const starts = Number(startsArgument ?? 5);
const driver = startDriver(program);
const webdriver = driver.request;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Resident memory of a process and all its descendants, in MiB.
function treeMemory(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const parent = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {}
  }
  let kib = 0;
  const visit = (pid) => {
    try {
      kib += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {}
    for (const child of children.get(pid) ?? []) visit(child);
  };
  for (const child of children.get(rootPid) ?? []) visit(child);
  return kib / 1024;
}

const drawn = [];
const ready = [];
let memory = 0;
let session;
for (let start = 0; start < starts; start++) {
  const launched = performance.now();
  session = await driver.startProgram();
  drawn.push((await driver.waitFor(session, "return document.querySelector('.app-shell') !== null", 'drawn')) - launched);
  ready.push(
    (await driver.waitFor(session, "return document.querySelector('.workspace')?.dataset.engineStatus === 'ready'", 'ready')) -
      launched,
  );
  await sleep(2000);
  memory = treeMemory(driver.pid);
  if (start + 1 < starts) await webdriver('DELETE', `/session/${session}`);
}

// The engine inside the web view, on the native benchmark's workloads.
const workloads = mkdtempSync(join(tmpdir(), 'maculon-workloads-'));
execFileSync(nativeBench, [`--write-workloads=${workloads}`]);
const base64 = (name) => readFileSync(join(workloads, name)).toString('base64');
const engineTimes = await webdriver('POST', `/session/${session}/execute/async`, {
  args: [base64('gray.bin'), base64('rois-96.bin'), base64('annular.bin'), base64('rolling-ball-60.bin')],
  script: `const [gray64, rois64, annular64, rolling64, done] = arguments;
    const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    // The page script names the engine module; fetch it from the same origin as the page does.
    const script = document.querySelector('script[type=module]').src;
    fetch(script).then((response) => response.text())
      .then((text) => fetch(new URL(/[\\w-]+-[\\w-]{8}\\.wasm/.exec(text)[0], script)))
      .then((response) => response.arrayBuffer()).then((module) => WebAssembly.instantiate(module, {})).then(({ instance }) => {
      const engine = instance.exports;
      const stage = (data) => {
        const offset = engine.fh_op_alloc(data.length) >>> 0;
        new Uint8Array(engine.memory.buffer, offset, data.length).set(data);
        return offset;
      };
      const side = 4096, pixels = side * side;
      const rois = bytes(rois64);
      const gray = stage(bytes(gray64)), roiList = stage(rois), annular = stage(bytes(annular64)), rolling = stage(bytes(rolling64));
      const out = engine.fh_op_alloc(4 + 56 * 96) >>> 0;
      const quantify = (settings) => () => engine.fh_op_q(gray, pixels, side, side, roiList, rois.length, settings, 16, 0, out, 4 + 56 * 96);
      // Detection at sensitivity 0.65, as engine/bench/module_alternation.mjs times it, with Otsu's
      // threshold (0) or the adaptive one (4).
      const detectionCapacity = 4 + 1024 * 16;
      const detections = engine.fh_op_alloc(detectionCapacity) >>> 0;
      const sensitivity = new Uint32Array(new Float32Array([0.65]).buffer)[0];
      const detect = (method) => () => engine.fh_op_d(gray, pixels, side, side, sensitivity, 0, method, detections, detectionCapacity);
      // The web view's clock is coarse (about 1 ms), so each sample times a batch of calls.
      const measure = (call) => {
        for (let i = 0; i < 3; i++) call();
        let batch = 1;
        for (let t = performance.now(); performance.now() - t < 50; batch++) call();
        const samples = [];
        for (let sample = 0; sample < 7; sample++) {
          const t = performance.now();
          for (let i = 0; i < batch; i++) call();
          samples.push((performance.now() - t) / batch);
        }
        samples.sort((a, b) => a - b);
        return samples[samples.length >> 1];
      };
      done({
        annular96: measure(quantify(annular)),
        rollingBall: measure(quantify(rolling)),
        detectOtsu: measure(detect(0)),
        detectAdaptive: measure(detect(4)),
      });
    }).catch((error) => done(String(error)));`,
});
await webdriver('DELETE', `/session/${session}`);
await driver.close();
rmSync(workloads, { recursive: true, force: true });

console.log(`program size                         ${(statSync(program).size / 1024).toFixed(0)} KiB`);
console.log(`launch to drawn workbench (median)   ${median(drawn).toFixed(0)} ms over ${starts} starts`);
console.log(`launch to engine ready (median)      ${median(ready).toFixed(0)} ms`);
console.log(`memory after start                   ${memory.toFixed(0)} MiB (program and web-view processes)`);
if (typeof engineTimes === "string") console.log(`engine in the web view failed: ${engineTimes}`);
console.log(`fh_op_q annular 96 rois (web view)   ${engineTimes.annular96?.toFixed(3)} ms`);
console.log(`fh_op_q rolling ball r60 (web view)  ${engineTimes.rollingBall?.toFixed(1)} ms`);
console.log(`fh_op_d Otsu (web view)              ${engineTimes.detectOtsu?.toFixed(1)} ms`);
console.log(`fh_op_d adaptive (web view)          ${engineTimes.detectAdaptive?.toFixed(1)} ms`);
