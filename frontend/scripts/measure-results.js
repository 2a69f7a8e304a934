// @ts-check
// Measures how closely the results table follows an ROI drag in headless Chromium: on a 4096 × 4096
// blot with 96 and with 1,024 ROIs, under the annular ring and the rolling ball, the time from one
// pointer movement on the canvas until the frame that shows the updated table row has been rendered
// (median over many movements, each sent a random part of a display frame after the last one's row
// was drawn, as a user's hand would). Also reported: the same time counted from the start of the display
// frame that applies the movement, which leaves out the wait for that frame, the longest pause of the
// interface thread during the drag, and every movement after which the table did not change within
// 5 s. The membrane is shaded, so that every movement changes the dragged ROI's row: on an even
// membrane an ROI that lies wholly on it gives the same row at neighbouring positions, and such a
// movement would look lost. The page is shown tall enough for the whole fitted canvas; with
// --window it is shown at the size the desktop program's window opens at, scrolled so that the
// canvas lies just below the page's header, as a user would drag there. Run after `npm run build`:
//   node scripts/measure-results.js [movements] [--window]
//
// The ROIs are a stored template loaded with one press: placing 1,024 ROIs one press at a time takes
// longer than the measurement itself.
import { launchBrowser } from "../e2e/support/browser.js";
import { dropDrawnBlot } from "../e2e/support/drawnBlot.js";
import { startHostServer } from "../e2e/support/hostServer.js";
import { longestPauseSince, pageNow, pauseText } from "./support/longTasks.js";
import { dotCentres, loadStoredLayout, storeLayout } from "./support/storedLayout.js";
import { median, openMeasuredWorkbench, randomPartOfFrame, settledPage } from "./measurement.js";

const movements = Number(process.argv.slice(2).find((argument) => !argument.startsWith("--")) ?? 40);
/** The desktop program's window, which opens at this size. */
const PROGRAM_WINDOW = { width: 1440, height: 960 };
const inProgramWindow = process.argv.includes("--window");
const IMAGE_SIZE = 4096;
/** The radius an ROI placed by Add ROI gets. */
const ROI_RADIUS = 20;
const LAYOUTS = [
  { columns: 12, rows: 8 },
  { columns: 32, rows: 32 },
];
/** The background methods and their buttons in the advanced settings. */
const BACKGROUND_METHODS = [
  { name: "annular", button: "Annular Ring" },
  { name: "rolling-ball", button: "Rolling Ball" },
];

/**
 * Page instrumentation: the time stamp of the latest pointer movement and of the latest display
 * frame, and one sample for each table update that follows a movement, taken when the frame that
 * shows it has been rendered: a message posted while the update is made is handled only after that
 * frame's style, layout and paint.
 */
function instrumentPage() {
  const timing = { movedAt: 0, frameAt: 0, measuredMove: 0, samples: /** @type {Array<[number, number]>} */ ([]) };
  Object.assign(window, { dragTiming: timing });
  addEventListener("mousemove", (event) => (timing.movedAt = event.timeStamp), true);
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    requestFrame((time) => {
      timing.frameAt = performance.now();
      callback(time);
    });
  new MutationObserver(() => {
    if (!document.querySelector(".results-table") || timing.movedAt === timing.measuredMove) return;
    const { movedAt, frameAt } = timing;
    timing.measuredMove = movedAt;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const now = performance.now();
      timing.samples.push([now - movedAt, now - frameAt]);
    };
    channel.port2.postMessage(null);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

/** Page coordinates of an image point on the canvas. */
async function canvasPoint(/** @type {import("playwright-core").Page} */ page, /** @type {{ x: number, y: number }} */ point) {
  const overlay = page.locator(".image-canvas__overlay");
  const box = await overlay.boundingBox();
  const viewWidth = await overlay.evaluate((canvas) => /** @type {HTMLCanvasElement} */ (canvas).width);
  if (box === null) throw new Error("the canvas is not shown");
  const scale = viewWidth / IMAGE_SIZE;
  return { x: box.x + point.x * scale, y: box.y + point.y * scale, scale };
}

async function measureDrag(/** @type {import("playwright-core").Page} */ page, /** @type {{ x: number, y: number }} */ dot) {
  await page.evaluate(() => (/** @type {any} */ (window).dragTiming.samples = []));
  const since = await pageNow(page);
  if (inProgramWindow) {
    await page.locator(".image-canvas__overlay").evaluate((canvas) => {
      const header = document.querySelector(".app-header")?.getBoundingClientRect().bottom ?? 0;
      window.scrollBy(0, canvas.getBoundingClientRect().top - header - 16);
    });
  }
  const start = await canvasPoint(page, dot);
  let lost = 0;
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (let step = 1; step <= movements; step++) {
    // Back and forth by one view pixel, so that every movement moves the ROI.
    const offset = step % 20 <= 10 ? step % 20 : 20 - (step % 20);
    const before = await page.evaluate(() => /** @type {any} */ (window).dragTiming.samples.length);
    await randomPartOfFrame();
    await page.mouse.move(start.x + offset, start.y);
    await page
      .waitForFunction((count) => /** @type {any} */ (window).dragTiming.samples.length > count, before, { timeout: 5000 })
      .catch(() => {
        lost += 1;
        console.log(`  movement ${step}: no table update within 5 s`);
      });
  }
  /** @type {Array<[number, number]>} */
  const samples = await page.evaluate(() => /** @type {any} */ (window).dragTiming.samples);
  // The ROI goes back to its dot, where the next drag takes it, whatever the number of movements.
  await page.mouse.move(start.x, start.y);
  await page.mouse.up();
  return {
    fromMovement: median(samples.map(([move]) => move)),
    fromFrame: median(samples.map(([, frame]) => frame)),
    count: samples.length,
    lost,
    longestPause: await longestPauseSince(page, since),
  };
}

const server = await startHostServer();
// Unless in the program's window, tall enough that the whole fitted canvas lies in the viewport.
const browser = await launchBrowser({ viewport: inProgramWindow ? PROGRAM_WINDOW : { width: 1440, height: 2800 } });
try {
  for (const layout of LAYOUTS) {
    const dots = dotCentres(layout, IMAGE_SIZE);
    const page = await openMeasuredWorkbench(browser.context, server.url, instrumentPage);
    await storeLayout(page, dots, ROI_RADIUS);
    await dropDrawnBlot(page, { size: IMAGE_SIZE, dots, radius: 15, shaded: true });
    await loadStoredLayout(page, dots.length);
    // A user's first drag comes after the second or so the page spends preparing engine memory.
    await settledPage(page);
    await page.locator(".advanced-settings__toggle").click();
    for (const method of BACKGROUND_METHODS) {
      await page.getByRole("button", { name: method.button, exact: true }).click();
      const drag = await measureDrag(page, /** @type {{ x: number, y: number }} */ (dots[0]));
      console.log(
        `${dots.length} ROIs, ${method.name}: movement to updated row median ${drag.fromMovement.toFixed(1)} ms, ` +
          `frame to updated row ${drag.fromFrame.toFixed(1)} ms (${drag.count} movements, ${drag.lost} without update); ` +
          `longest pause ${pauseText(drag.longestPause)}`,
      );
    }
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
