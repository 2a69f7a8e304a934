// @ts-check
// What the page measurement scripts share: the median, and a page opened on the workbench with the
// engine ready, in English, its console errors shown and its long tasks watched.
import { watchLongTasks } from "./support/longTasks.js";

/** @param {number[]} values */
export function median(values) {
  // Nothing measured has no median, rather than a time of 0.
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? /** @type {number} */ (sorted[middle]) : ((sorted[middle - 1] ?? 0) + (sorted[middle] ?? 0)) / 2;
}

/** One display frame at 60 Hz. */
const FRAME_MS = 1000 / 60;

/**
 * Waits a random part of a display frame: a movement sent as soon as the last one's row was drawn
 * would come at the same moment of every frame and always wait the same part of one; a user's hand
 * does not.
 */
export function randomPartOfFrame() {
  return new Promise((resolve) => setTimeout(resolve, Math.random() * FRAME_MS));
}

/**
 * A new page on the workbench at `url`, with `instrument` run before the page's own scripts.
 * @param {import("playwright-core").BrowserContext} context @param {string} url @param {() => void} instrument
 */
export async function openMeasuredWorkbench(context, url, instrument) {
  const page = await context.newPage();
  page.on("console", (message) => message.type() === "error" && console.log(`  console: ${message.text()}`));
  await page.addInitScript(instrument);
  await watchLongTasks(page);
  await page.goto(url);
  await page.locator('.workspace[data-engine-status="ready"]').waitFor();
  await page.locator(".language-button").click();
  return page;
}

/**
 * Waits until the page has settled after a load: the work it does in the background, a slice per task
 * (putting rasters and working memory in engine memory), is over once an idle period of the longest
 * kind comes.
 * @param {import("playwright-core").Page} page
 */
export async function settledPage(page) {
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        const wait = () => requestIdleCallback((deadline) => (deadline.timeRemaining() >= 45 ? resolve(undefined) : wait()));
        wait();
      }),
  );
}
