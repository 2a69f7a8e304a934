// Measures a 16-bit scan in the real window under Xvfb through WebKitWebDriver: a 4096 × 4096 16-bit
// greyscale TIFF (uncompressed, 32 MiB, a dot blot of 8 × 12 dots) chosen in the drop zone's file
// input. Reported, medians over several choices, each in a fresh start of the program: the time from
// the choice to the image shown, from pressing Auto Detect to the results table drawn, and both.
//
// usage: cmake --build build --target host_tiff_benchmark, or
//   xvfb-run -a node tiff_window_bench.mjs PATH_TO_MACULON [runs]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { tiffFile } from '../../../frontend/e2e/support/images.js';
import { median } from '../../../frontend/scripts/measurement.js';
import { startDriver } from '../tests/program_driver.mjs';

const [program, runsArgument] = process.argv.slice(2);
const runs = Number(runsArgument ?? 3);
const SIZE = 4096;

// Dark dots of radius 60 at 12000 on a membrane at 42000, with a little texture.
function scan() {
  const step = { x: SIZE / 13, y: SIZE / 9 };
  return tiffFile(SIZE, SIZE, (x, y) => {
    const dx = x - step.x * Math.max(1, Math.min(12, Math.round(x / step.x)));
    const dy = y - step.y * Math.max(1, Math.min(8, Math.round(y / step.y)));
    return (dx * dx + dy * dy <= 3600 ? 12000 : 42000) + ((x * 7 + y * 13) % 97);
  });
}

// In the page: when the file is chosen, the image shown, Auto Detect pressed and the table drawn.
const instrument = `
  const timing = { chosenAt: 0, shownAt: 0, detectAt: 0, tableAt: 0 };
  window.tiffTiming = timing;
  addEventListener('change', () => (timing.chosenAt = performance.now()), true);
  new MutationObserver(() => {
    if (timing.shownAt === 0 && document.querySelector('.image-canvas__overlay')) timing.shownAt = performance.now();
    if (timing.detectAt !== 0 && timing.tableAt === 0 && document.querySelector('.results-table tbody tr')) timing.tableAt = performance.now();
  }).observe(document, { subtree: true, childList: true, attributes: true });`;
const pressAutoDetect = `window.tiffTiming.detectAt = performance.now();
  [...document.querySelectorAll('.toolbar button')].find((button) => button.textContent.includes('🔍')).click();`;

const directory = mkdtempSync(join(tmpdir(), 'maculon-tiff-'));
const file = join(directory, 'scan.tif');
writeFileSync(file, scan());
const driver = startDriver(program);
const shown = [];
const table = [];
try {
  for (let run = 0; run < runs; run++) {
    const session = await driver.startProgram();
    await driver.waitFor(session, "return document.querySelector('.workspace[data-engine-status=\"ready\"]') !== null", 'the engine is ready', 60000);
    await driver.run(session, instrument);
    const input = await driver.request('POST', `/session/${session}/element`, { using: 'css selector', value: 'input[type=file]' });
    await driver.request('POST', `/session/${session}/element/${Object.values(input)[0]}/value`, { text: file });
    await driver.waitFor(session, 'return window.tiffTiming.shownAt > 0', 'the image is shown', 120000);
    await driver.run(session, pressAutoDetect);
    await driver.waitFor(session, 'return window.tiffTiming.tableAt > 0', 'the table is drawn', 120000);
    const timing = await driver.run(session, 'return window.tiffTiming');
    shown.push(timing.shownAt - timing.chosenAt);
    table.push(timing.tableAt - timing.detectAt);
    console.log(`  run ${run + 1}: shown ${shown.at(-1).toFixed(0)} ms, table ${table.at(-1).toFixed(0)} ms`);
    await driver.request('DELETE', `/session/${session}`);
  }
  console.log(`16-bit 4096 × 4096 TIFF in the real window over ${runs} starts (medians):`);
  console.log(`  chosen → image shown         ${median(shown).toFixed(0)} ms`);
  console.log(`  Auto Detect → table drawn    ${median(table).toFixed(0)} ms`);
  console.log(`  both together                ${median(shown.map((value, k) => value + table[k])).toFixed(0)} ms`);
} finally {
  await driver.close();
  rmSync(directory, { recursive: true });
}
