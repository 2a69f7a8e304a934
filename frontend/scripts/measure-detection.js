// @ts-check
// Measures one auto-detection in headless Chromium: the time from the press on Auto Detect to the
// ROIs drawn on the canvas, on a 4096 × 4096 generated blot of 8 × 12 dots, with the global method
// (Otsu) and with the adaptive method (Enhance faint dots), median of several runs, and the longest
// pause of the interface thread over those runs. Run after `npm run build`:
//   node scripts/measure-detection.js [runs]
import { launchBrowser } from "../e2e/support/browser.js";
import { dropDrawnBlot } from "../e2e/support/drawnBlot.js";
import { startHostServer } from "../e2e/support/hostServer.js";
import { longestPauseSince, pageNow, pauseText, watchLongTasks } from "./support/longTasks.js";
import { median, settledPage } from "./measurement.js";

const runs = Number(process.argv[2] ?? 7);
const IMAGE_SIZE = 4096;
const COLUMNS = 12;
const ROWS = 8;

/** The dots of the blot: a grid of `ROWS` × `COLUMNS`, evenly spread. */
const DOTS = Array.from({ length: ROWS * COLUMNS }, (_, index) => ({
  x: (IMAGE_SIZE * ((index % COLUMNS) + 1)) / (COLUMNS + 1),
  y: (IMAGE_SIZE * (Math.floor(index / COLUMNS) + 1)) / (ROWS + 1),
}));

/**
 * One press on Auto Detect, timed inside the page from the press to the first display frame after
 * the ROI count shows `expected` ROIs (the frame in which the canvas shows them).
 */
async function timeDetection(/** @type {import("playwright-core").Page} */ page, /** @type {string} */ expected) {
  await page.getByRole("button", { name: "↺ Reset", exact: true }).click();
  return page.evaluate(
    (expected) =>
      new Promise((resolve) => {
        const detect = /** @type {HTMLButtonElement} */ (document.querySelector(".toolbar .tool-btn"));
        const observer = new MutationObserver(() => {
          if (document.querySelector(".roi-count")?.textContent !== expected) return;
          observer.disconnect();
          requestAnimationFrame(() => resolve(performance.now() - pressedAt));
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        const pressedAt = performance.now();
        detect.click();
      }),
    expected,
  );
}

const server = await startHostServer();
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  page.on("dialog", (dialog) => {
    console.log(`  message: ${dialog.message()}`);
    void dialog.dismiss();
  });
  await watchLongTasks(page);
  await page.goto(server.url);
  await page.locator('.workspace[data-engine-status="ready"]').waitFor();
  await page.locator(".language-button").click();
  await dropDrawnBlot(page, { size: IMAGE_SIZE, dots: DOTS, radius: 60 });
  await settledPage(page);
  const enhance = page.getByRole("checkbox", { name: "Enhance faint dots", exact: true });
  const expected = `${COLUMNS * ROWS} ROIs`;
  for (const [name, adaptive] of /** @type {const} */ ([["global (Otsu)", false], ["adaptive", true]])) {
    await enhance.setChecked(adaptive);
    // One run first, so that the page's code is warm; it is reported on its own.
    const first = /** @type {number} */ (await timeDetection(page, expected));
    const times = [];
    const since = await pageNow(page);
    for (let run = 0; run < runs; run++) times.push(/** @type {number} */ (await timeDetection(page, expected)));
    const longestPause = await longestPauseSince(page, since);
    console.log(
      `${IMAGE_SIZE} × ${IMAGE_SIZE}, ${name}: press to ROIs drawn median ${median(times).toFixed(0)} ms ` +
        `(${runs} runs, ${Math.min(...times).toFixed(0)} … ${Math.max(...times).toFixed(0)} ms; first press ${first.toFixed(0)} ms); ` +
        `longest pause ${pauseText(longestPause)}`,
    );
  }
  await page.close();
} finally {
  await browser.close();
  await server.close();
}
