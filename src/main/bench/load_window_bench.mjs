// Measures loading in the real window under Xvfb through WebKitWebDriver: a 4096 × 4096 8-bit RGB PNG
// and a 4096 × 4096 16-bit greyscale TIFF (uncompressed, 32 MiB), each a dot blot of 8 × 12 dots,
// chosen in the drop zone's file input. Reported, medians over several choices, each in a fresh start
// of the program: the time from the choice to the image shown, the longest pause of the interface
// thread meanwhile, and the time from pressing Auto Detect to the results table drawn. The web view
// reports no long tasks, so a 5 ms ticker measures the pauses; it is read only after it has ticked
// again, so the last pause is never missed. What input meets is measured too: a key is pressed through
// the driver over and over during the load, and each press's wait is the time from the event's own
// time stamp to its handling on the page (the longest is reported; a press lands at some point of a
// long task, so this reads at most the ticker's pause). For the PNG also the web view's own work on
// the file that no load can do without, timed alone in the page afterwards: decoding it
// (`createImageBitmap`) and making the video frame its pixels are read out of.
//
// usage: cmake --build build --target host_load_benchmark, or
//   xvfb-run -a node load_window_bench.mjs PATH_TO_MACULON [runs]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { rgbPng, tiffFile } from '../../../frontend/e2e/support/images.js';
import { median } from '../../../frontend/scripts/measurement.js';
import { startDriver } from '../tests/program_driver.mjs';

const [program, runsArgument] = process.argv.slice(2);
const runs = Number(runsArgument ?? 3);
const SIZE = 4096;

// Whether (x, y) lies in one of the 8 × 12 dots of radius 60.
function inDot(x, y) {
  const step = { x: SIZE / 13, y: SIZE / 9 };
  const dx = x - step.x * Math.max(1, Math.min(12, Math.round(x / step.x)));
  const dy = y - step.y * Math.max(1, Math.min(8, Math.round(y / step.y)));
  return dx * dx + dy * dy <= 3600;
}

const FILES = [
  // Dark dots on a slightly shaded membrane.
  { name: 'blot.png', label: '8-bit RGB 4096 × 4096 PNG', type: 'image/png', bytes: () => rgbPng(SIZE, SIZE, (x, y) => {
    const shade = 200 + ((x + y) >> 8);
    return inDot(x, y) ? [60, 55, 50] : [shade, shade - 5, shade - 15];
  }) },
  // Dark dots at 12000 on a membrane at 42000, with a little texture.
  { name: 'scan.tif', label: '16-bit 4096 × 4096 TIFF', bytes: () => tiffFile(SIZE, SIZE, (x, y) =>
    (inDot(x, y) ? 12000 : 42000) + ((x * 7 + y * 13) % 97)) },
];

// In the page: when the file is chosen, the image drawn (the image layer sized to it, which happens in
// the same step as drawing it), Auto Detect pressed and the table drawn, the longest gap between two
// ticks of a 5 ms ticker since the choice, and the longest wait of a key press since then.
const instrument = `
  const timing = { chosenAt: 0, shownAt: 0, detectAt: 0, tableAt: 0, lastTick: 0, longestPause: 0, longestKeyWait: 0 };
  window.loadTiming = timing;
  setInterval(() => {
    const now = performance.now();
    if (timing.chosenAt > 0 && timing.lastTick > 0) timing.longestPause = Math.max(timing.longestPause, now - timing.lastTick);
    timing.lastTick = now;
  }, 5);
  addEventListener('change', () => (timing.chosenAt = performance.now()), true);
  addEventListener('keydown', (event) => {
    if (timing.chosenAt > 0) timing.longestKeyWait = Math.max(timing.longestKeyWait, performance.now() - event.timeStamp);
  }, true);
  new MutationObserver(() => {
    if (timing.shownAt === 0 && document.querySelector('canvas.image-canvas__image')?.width > 0) timing.shownAt = performance.now();
    if (timing.detectAt !== 0 && timing.tableAt === 0 && document.querySelector('.results-table tbody tr')) timing.tableAt = performance.now();
  }).observe(document, { subtree: true, childList: true, attributes: true });`;
const pressAutoDetect = `window.loadTiming.detectAt = performance.now();
  [...document.querySelectorAll('.toolbar button')].find((button) => button.textContent.includes('🔍')).click();`;
// The recent-image tile is the last thing a load puts in place; once it is there and the ticker has
// ticked again, every pause of the load has been seen.
const loaded = `return document.querySelector('.recent-image__open') !== null && window.loadTiming.lastTick > window.loadTiming.shownAt + 200`;

// In the page, given the file's bytes in base64 and its type: the web view's decoding of them and its
// video frame of the decoded picture, each timed alone.
const webViewWork = `
  const done = arguments[arguments.length - 1];
  const bytes = Uint8Array.from(atob(arguments[0]), (character) => character.charCodeAt(0));
  (async () => {
    const started = performance.now();
    const bitmap = await createImageBitmap(new Blob([bytes], { type: arguments[1] }));
    const decoded = performance.now();
    const frame = new VideoFrame(bitmap, { timestamp: 0 });
    const framed = performance.now();
    frame.close();
    bitmap.close();
    done({ decode: decoded - started, frame: framed - decoded });
  })().catch((error) => done({ error: String(error) }));`;

// Presses Shift in the window until `pressing.done`, each press as soon as the driver has delivered the last.
async function pressKeys(session, pressing) {
  const press = { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE008' }, { type: 'keyUp', value: '\uE008' }] }] };
  while (!pressing.done) await driver.request('POST', `/session/${session}/actions`, press);
}

const directory = mkdtempSync(join(tmpdir(), 'maculon-load-'));
const driver = startDriver(program);
try {
  for (const { name, label, type, bytes } of FILES) {
    const file = join(directory, name);
    const content = bytes();
    writeFileSync(file, content);
    const shown = [];
    const pauses = [];
    const keyWaits = [];
    const table = [];
    const decodes = [];
    const frames = [];
    for (let run = 0; run < runs; run++) {
      const session = await driver.startProgram();
      await driver.waitFor(session, "return document.querySelector('.workspace[data-engine-status=\"ready\"]') !== null", 'the engine is ready', 60000);
      await driver.run(session, instrument);
      const input = await driver.request('POST', `/session/${session}/element`, { using: 'css selector', value: 'input[type=file]' });
      const pressing = { done: false };
      const presses = pressKeys(session, pressing);
      await driver.request('POST', `/session/${session}/element/${Object.values(input)[0]}/value`, { text: file });
      await driver.waitFor(session, 'return window.loadTiming.shownAt > 0', 'the image is shown', 120000);
      await driver.waitFor(session, loaded, 'the load is complete', 120000);
      pressing.done = true;
      await presses;
      const pause = await driver.run(session, 'return window.loadTiming.longestPause');
      await driver.run(session, pressAutoDetect);
      await driver.waitFor(session, 'return window.loadTiming.tableAt > 0', 'the table is drawn', 120000);
      const timing = await driver.run(session, 'return window.loadTiming');
      shown.push(timing.shownAt - timing.chosenAt);
      pauses.push(pause);
      keyWaits.push(timing.longestKeyWait);
      table.push(timing.tableAt - timing.detectAt);
      console.log(`  ${name} run ${run + 1}: shown ${shown.at(-1).toFixed(0)} ms (longest pause ${pause.toFixed(0)} ms, longest key press wait ${keyWaits.at(-1).toFixed(0)} ms), table ${table.at(-1).toFixed(0)} ms`);
      if (type !== undefined) {
        const work = await driver.runAsync(session, webViewWork, [content.toString('base64'), type]);
        if (work.error !== undefined) throw new Error(`the web view's own decoding failed: ${work.error}`);
        decodes.push(work.decode);
        frames.push(work.frame);
        console.log(`    the web view alone: decoding ${work.decode.toFixed(0)} ms, its video frame ${work.frame.toFixed(0)} ms`);
      }
      await driver.request('DELETE', `/session/${session}`);
    }
    console.log(`${label} in the real window over ${runs} starts (medians):`);
    console.log(`  chosen → image shown         ${median(shown).toFixed(0)} ms, longest pause ${median(pauses).toFixed(0)} ms, longest key press wait ${median(keyWaits).toFixed(0)} ms`);
    console.log(`  Auto Detect → table drawn    ${median(table).toFixed(0)} ms`);
    if (decodes.length > 0) console.log(`  the web view alone           decoding ${median(decodes).toFixed(0)} ms, its video frame ${median(frames).toFixed(0)} ms`);
  }
} finally {
  await driver.close();
  rmSync(directory, { recursive: true });
}
