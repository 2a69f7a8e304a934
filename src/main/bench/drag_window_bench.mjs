// Measures an ROI drag in the real window under Xvfb through WebKitWebDriver: a 4096 × 4096 PNG of
// 32 × 32 dots on a shaded membrane, chosen in the drop zone's file input, a ROI on every dot loaded
// as a stored template (as the browser measurement `frontend/scripts/measure-results.js` does), then
// one ROI dragged by the driver's pointer, one view pixel at a time, each movement awaited until the
// table has changed and then a random part of a display frame. Reported, per start of the program
// and as medians over the starts: the time from a movement to the rendering of the frame that shows
// the updated table row, the longest pause of the interface thread during the drag (a 5 ms ticker:
// the web view reports no long tasks), and every movement after which the table did not change within
// 5 s. The membrane is shaded so that every movement changes the dragged ROI's row.
//
// usage: cmake --build build --target host_drag_benchmark, or
//   xvfb-run -a node drag_window_bench.mjs PATH_TO_MACULON [starts] [movements]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { rgbPng } from '../../../frontend/e2e/support/images.js';
import { median, randomPartOfFrame } from '../../../frontend/scripts/measurement.js';
import { dotCentres, STORED_TEMPLATES_KEY, storedLayoutValue } from '../../../frontend/scripts/support/storedLayout.js';
import { startDriver } from '../tests/program_driver.mjs';

const [program, startsArgument, movementsArgument] = process.argv.slice(2);
const starts = Number(startsArgument ?? 3);
const movements = Number(movementsArgument ?? 40);
const SIZE = 4096;
const DOTS = dotCentres({ columns: 32, rows: 32 }, SIZE);
const DOT_RADIUS = 15;
const STEP = SIZE / 33;

// Whether (x, y) lies in one of the dots.
function inDot(x, y) {
  const dx = x - STEP * Math.max(1, Math.min(32, Math.round(x / STEP)));
  const dy = y - STEP * Math.max(1, Math.min(32, Math.round(y / STEP)));
  return dx * dx + dy * dy <= DOT_RADIUS * DOT_RADIUS;
}

// Dark dots on a membrane that lightens from left to right.
const blot = () => rgbPng(SIZE, SIZE, (x, y) => {
  const shade = 150 + (x >> 5);
  return inDot(x, y) ? [40, 40, 40] : [shade, shade, shade];
});

// In the page: the time of the latest pointer movement and, for each table change that follows one
// during the drag, the time until the task after the change's frame (a window message, which this web
// view delivers at once, unlike a message channel); and the longest gap of a 5 ms ticker.
const instrument = `
  const timing = { dragging: false, movedAt: 0, measuredMove: 0, samples: [], lastTick: 0, longestPause: 0 };
  window.dragTiming = timing;
  setInterval(() => {
    const now = performance.now();
    if (timing.dragging && timing.lastTick > 0) timing.longestPause = Math.max(timing.longestPause, now - timing.lastTick);
    timing.lastTick = now;
  }, 5);
  addEventListener('mousemove', (event) => {
    // An event's time stamp on the page's clock where the web view gives one, else the time it is handled.
    const now = performance.now();
    timing.movedAt = event.timeStamp <= now && event.timeStamp > now - 1000 ? event.timeStamp : now;
  }, true);
  let measuring = 0;
  addEventListener('message', (event) => {
    if (event.data !== 'drag-measured') return;
    timing.samples.push(performance.now() - measuring);
  });
  new MutationObserver(() => {
    if (!timing.dragging || timing.movedAt === timing.measuredMove || !document.querySelector('.results-table')) return;
    timing.measuredMove = measuring = timing.movedAt;
    postMessage('drag-measured', '*');
  }).observe(document, { subtree: true, childList: true, characterData: true });`;

// The template of a ROI on every dot, as the page stores its templates.
const storeTemplate = `localStorage.setItem(${JSON.stringify(STORED_TEMPLATES_KEY)}, ${JSON.stringify(storedLayoutValue(DOTS, 20))});`;
const loadTemplate = `
  [...document.querySelectorAll('button')].find((button) => button.textContent.startsWith('💾')).click();
  setTimeout(() => document.querySelector('.template-list__load').click(), 0);`;
const engineReady = "return document.querySelector('.workspace[data-engine-status=\"ready\"]') !== null";

// Scrolls the canvas just below the page's header and returns where an image point lies in the viewport.
const canvasPlacement = `
  const overlay = document.querySelector('.image-canvas__overlay');
  const header = document.querySelector('.app-header')?.getBoundingClientRect().bottom ?? 0;
  window.scrollBy(0, overlay.getBoundingClientRect().top - header - 16);
  const box = overlay.getBoundingClientRect();
  return { left: box.left, top: box.top, scale: box.width / ${SIZE} };`;

const directory = mkdtempSync(join(tmpdir(), 'maculon-drag-'));
const driver = startDriver(program);
const pointer = (session, actions) =>
  driver.request('POST', `/session/${session}/actions`, {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
  });
try {
  const file = join(directory, 'blot.png');
  writeFileSync(file, blot());
  const medians = [];
  const pauses = [];
  for (let start = 0; start < starts; start++) {
    const session = await driver.startProgram();
    // The page reads its templates when it starts.
    await driver.waitFor(session, engineReady, 'the engine is ready', 60000);
    await driver.run(session, storeTemplate);
    await driver.request('POST', `/session/${session}/refresh`, {});
    await driver.waitFor(session, engineReady, 'the engine is ready again', 60000);
    await driver.run(session, instrument);
    const input = await driver.request('POST', `/session/${session}/element`, { using: 'css selector', value: 'input[type=file]' });
    await driver.request('POST', `/session/${session}/element/${Object.values(input)[0]}/value`, { text: file });
    await driver.waitFor(session, "return document.querySelector('.recent-image__open') !== null", 'the image is loaded', 120000);
    await driver.run(session, loadTemplate);
    await driver.waitFor(session, `return document.querySelectorAll('.results-table tbody tr').length === ${DOTS.length}`, 'the ROIs are placed', 120000);
    // The work a load leaves for later (engine memory, the restore copy) is done before the drag.
    await new Promise((resolve) => setTimeout(resolve, 2000));

    const placement = await driver.run(session, canvasPlacement);
    const at = (dot, offset) => ({
      x: Math.round(placement.left + dot.x * placement.scale) + offset,
      y: Math.round(placement.top + dot.y * placement.scale),
    });
    const dot = DOTS[0];
    await pointer(session, [{ type: 'pointerMove', duration: 0, origin: 'viewport', ...at(dot, 0) }, { type: 'pointerDown', button: 0 }]);
    await driver.run(session, 'window.dragTiming.dragging = true; window.dragTiming.longestPause = 0;');
    let lost = 0;
    for (let step = 1; step <= movements; step++) {
      // Back and forth by one view pixel, so that every movement moves the ROI.
      const offset = step % 20 <= 10 ? step % 20 : 20 - (step % 20);
      const before = await driver.run(session, 'return window.dragTiming.samples.length');
      await randomPartOfFrame();
      await pointer(session, [{ type: 'pointerMove', duration: 0, origin: 'viewport', ...at(dot, offset) }]);
      try {
        await driver.waitFor(session, `return window.dragTiming.samples.length > ${before}`, 'the table changes', 5000);
      } catch {
        lost += 1;
      }
    }
    const timing = await driver.run(session, 'window.dragTiming.dragging = false; return window.dragTiming;');
    await pointer(session, [{ type: 'pointerMove', duration: 0, origin: 'viewport', ...at(dot, 0) }, { type: 'pointerUp', button: 0 }]);
    medians.push(median(timing.samples));
    pauses.push(timing.longestPause);
    console.log(
      `  start ${start + 1}: ${DOTS.length} ROIs, movement to updated row median ${medians.at(-1).toFixed(1)} ms ` +
        `(${timing.samples.length} movements, ${lost} without update), longest pause ${timing.longestPause.toFixed(0)} ms`,
    );
    await driver.request('DELETE', `/session/${session}`);
  }
  console.log(`ROI drag in the real window over ${starts} starts (medians): movement to updated row ${median(medians).toFixed(1)} ms, longest pause ${median(pauses).toFixed(0)} ms`);
} finally {
  await driver.close();
  rmSync(directory, { recursive: true });
}
