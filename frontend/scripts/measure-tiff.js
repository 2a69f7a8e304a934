// @ts-check
// Measures a 16-bit scan in headless Chromium: a 4096 × 4096 16-bit greyscale TIFF (uncompressed,
// 32 MiB; a dot blot of 8 × 12 dots) chosen in the drop zone's file chooser. Reported (medians over
// several page loads): the time from the choice to the image shown (read, decoded, converted to grey at
// full depth, its 8-bit view made, drawn) with the longest pause of the interface thread during the
// load, from pressing Auto Detect to the results table drawn, and the two together. Run after
// `npm run build`:
//   node scripts/measure-tiff.js [runs]
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { tiffFile } from "../e2e/support/images.js";
import { launchBrowser } from "../e2e/support/browser.js";
import { startHostServer } from "../e2e/support/hostServer.js";
import { median, openMeasuredWorkbench, settledPage } from "./measurement.js";
import { longestPauseSince, pageNow, pauseText } from "./support/longTasks.js";

const runs = Number(process.argv[2] ?? 5);
const SIZE = 4096;

/** Dark dots of radius 60 at 12000 on a membrane at 42000, with a little texture. */
function scan() {
  const step = { x: SIZE / 13, y: SIZE / 9 };
  return tiffFile(SIZE, SIZE, (x, y) => {
    const dx = x - step.x * Math.max(1, Math.min(12, Math.round(x / step.x)));
    const dy = y - step.y * Math.max(1, Math.min(8, Math.round(y / step.y)));
    return (dx * dx + dy * dy <= 3600 ? 12000 : 42000) + ((x * 7 + y * 13) % 97);
  });
}

/** Page instrumentation: when a file is chosen, when the image is shown, when Auto Detect is pressed and the table drawn. */
function instrumentPage() {
  const timing = { chosenAt: 0, shownAt: 0, detectAt: 0, tableAt: 0 };
  Object.assign(window, { tiffTiming: timing });
  addEventListener("change", (event) => (timing.chosenAt = event.timeStamp), true);
  addEventListener("click", (event) => {
    if (/** @type {Element} */ (event.target).closest?.(".toolbar button")?.textContent?.includes("Auto Detect")) timing.detectAt = event.timeStamp;
  }, true);
  new MutationObserver(() => {
    if (timing.shownAt === 0 && document.querySelector('.recent-image__open[title="scan.tif · 4096×4096"]')) timing.shownAt = performance.now();
    if (timing.detectAt !== 0 && timing.tableAt === 0 && document.querySelector(".results-table tbody tr")) timing.tableAt = performance.now();
  }).observe(document, { subtree: true, childList: true, attributes: true });
}

// Handed to the chooser as a file on disk: a buffer this large would cross the driver connection slowly.
const directory = mkdtempSync(join(tmpdir(), "maculon-tiff-"));
const file = join(directory, "scan.tif");
writeFileSync(file, scan());
const server = await startHostServer();
const browser = await launchBrowser();
try {
  /** @type {number[]} */ const shown = [];
  /** @type {number[]} */ const pauses = [];
  /** @type {number[]} */ const table = [];
  /** @type {number[]} */ const total = [];
  for (let run = 0; run < runs; run++) {
    const page = await openMeasuredWorkbench(browser.context, server.url, instrumentPage);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator(".drop-zone").click()]);
    const since = await pageNow(page);
    await chooser.setFiles(file);
    await page.waitForFunction(() => /** @type {any} */ (window).tiffTiming.shownAt > 0, undefined, { timeout: 60_000 });
    await page.getByRole("button", { name: "🔍 Auto Detect", exact: true }).click();
    await page.waitForFunction(() => /** @type {any} */ (window).tiffTiming.tableAt > 0, undefined, { timeout: 60_000 });
    const rows = await page.locator(".results-table tbody tr").count();
    const timing = await page.evaluate(() => /** @type {any} */ (window).tiffTiming);
    // The load's pauses: every long task that began before Auto Detect was pressed.
    await settledPage(page);
    pauses.push(await longestPauseSince(page, since, timing.detectAt));
    shown.push(timing.shownAt - timing.chosenAt);
    table.push(timing.tableAt - timing.detectAt);
    total.push(timing.shownAt - timing.chosenAt + timing.tableAt - timing.detectAt);
    console.log(`  run ${run + 1}: shown ${shown.at(-1)?.toFixed(0)} ms (longest pause ${pauseText(pauses.at(-1) ?? 0)}), table ${table.at(-1)?.toFixed(0)} ms (${rows} ROIs)`);
    await page.close();
  }
  console.log(`16-bit 4096 × 4096 TIFF over ${runs} loads (medians):`);
  console.log(`  chosen → image shown         ${median(shown).toFixed(0)} ms, longest pause ${pauseText(median(pauses))}`);
  console.log(`  Auto Detect → table drawn    ${median(table).toFixed(0)} ms`);
  console.log(`  both together                ${median(total).toFixed(0)} ms`);
} finally {
  await browser.close();
  await server.close();
  rmSync(directory, { recursive: true });
}
