// @ts-check
// Measures the image intake and the canvas in headless Chromium against the production build:
//   - load and fit, from the drop to the fitted image on the canvas: a 4096 × 4096 PNG, an
//     8192 × 6000 JPEG, and a 16000 × 16000 PNG (the largest side drawn is 32,767 pixels and
//     the most pixels 16,384², so a larger picture is refused); for the first two also the browser's
//     own decoding of the file (`createImageBitmap`), timed alone afterwards, which no load can do
//     without;
//   - the redraw while one ROI among 96 and among 1,024 is dragged on a 4096 × 4096 image: for each
//     applied movement, the time from the start of its display frame until the page has rendered it,
//     the canvas and everything else that follows the drag live (the results) included;
// each with the longest pause of the interface thread (its longest task).
// Run after `npm run build`:   node scripts/measure-canvas.js [runs]
import { launchBrowser } from "../e2e/support/browser.js";
import { startHostServer } from "../e2e/support/hostServer.js";
import { browserJpeg, rgbPng, whiteBitmapPng } from "../e2e/support/images.js";
import { longestPauseSince, pageNow, pauseText, watchLongTasks } from "./support/longTasks.js";
import { median } from "./measurement.js";

const runs = Number(process.argv[2] ?? 5);
const DRAG_MOVES = 120;

/** @param {number[]} values */
const summary = (values) =>
  `median ${median(values).toFixed(1)} ms (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)}, n ${values.length})`;

/** A 4096 × 4096 blot: dark discs on a membrane with a gentle shading, a few MB as PNG. */
function largeBlotPng() {
  return rgbPng(4096, 4096, (x, y) => {
    const inDisc = (((x % 128) - 64) ** 2 + ((y % 128) - 64) ** 2) <= 900;
    const shade = 200 + ((x + y) >> 8);
    return inDisc ? [60, 55, 50] : [shade, shade - 5, shade - 15];
  });
}

/**
 * Opens a fresh page and drops `bytes` on the drop zone; resolves with the time from the drop until
 * the canvas shows the fitted image, and the longest pause of the interface thread meanwhile; with
 * `decodeAlone`, also the browser's own decoding of the file afterwards.
 * @param {import("playwright-core").BrowserContext} context
 * @param {string} url
 * @param {{ name: string, type: string, bytes: Buffer, fitted: string }} file
 */
async function timeLoad(context, url, file, decodeAlone = false) {
  const page = await context.newPage();
  await watchLongTasks(page);
  await page.goto(url);
  await page.locator(".drop-zone").waitFor();
  // The file is made in a task of its own: decoding its bytes is the measurement's work, not the page's.
  await page.evaluate(
    ({ name, type, base64 }) => {
      const bytes = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
      Object.assign(window, { droppedFile: new File([bytes], name, { type }) });
    },
    { name: file.name, type: file.type, base64: file.bytes.toString("base64") },
  );
  const { start, shownAfter } = await page.evaluate(
    async ({ name, fitted }) => {
      const transfer = new DataTransfer();
      transfer.items.add(/** @type {File} */ (/** @type {any} */ (window).droppedFile));
      const zone = /** @type {HTMLElement} */ (document.querySelector(".drop-zone"));
      const start = performance.now();
      zone.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));
      await new Promise((resolve) => {
        // Shown: listed among the recent images and drawn on the image layer.
        const check = () =>
          document.querySelector(".recent-image__open")?.getAttribute("title") === `${name} · ${fitted}` &&
          (document.querySelector("canvas.image-canvas__image")?.getAttribute("width") ?? "0") !== "0"
            ? resolve(undefined)
            : requestAnimationFrame(check);
        check();
      });
      return { start, shownAfter: performance.now() - start };
    },
    { name: file.name, fitted: file.fitted },
  );
  const longestPause = await longestPauseSince(page, start);
  const decoding = await page.evaluate(async (decodeAlone) => {
    if (!decodeAlone) return NaN;
    const started = performance.now();
    const bitmap = await createImageBitmap(/** @type {File} */ (/** @type {any} */ (window).droppedFile));
    const decoded = performance.now() - started;
    bitmap.close();
    return decoded;
  }, decodeAlone);
  await page.close();
  return { shownAfter, longestPause, decoding };
}

/**
 * Adds `count` ROIs on a square lattice by presses in add mode, then drags one of them by
 * DRAG_MOVES pointer movements, one per display frame. Returns the per-movement redraw times and the
 * longest pause during the drag.
 * @param {import("playwright-core").Page} page @param {number} count
 */
async function timeDrag(page, count) {
  await page.getByRole("button", { name: "➕ Add ROI" }).click();
  await page.evaluate(async (count) => {
    const overlay = /** @type {HTMLCanvasElement} */ (document.querySelector(".image-canvas__overlay"));
    const bounds = overlay.getBoundingClientRect();
    const side = Math.ceil(Math.sqrt(count));
    const spacing = Math.min(bounds.width, bounds.height) / side;
    for (let index = 0; index < count; index++) {
      const at = { clientX: bounds.left + spacing * ((index % side) + 0.5), clientY: bounds.top + spacing * (Math.floor(index / side) + 0.5) };
      overlay.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, ...at }));
      overlay.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, ...at }));
      // Each press is a task of its own, as a user's are: the list it extends is the one drawn.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }, count);
  await page.getByRole("button", { name: "➕ Add ROI" }).click();
  if ((await page.locator(".roi-count").textContent()) !== `${count} ROIs`) throw new Error(`expected ${count} ROIs`);

  const since = await pageNow(page);
  const times = await page.evaluate(
    async ({ count, moves }) => {
      const overlay = /** @type {HTMLCanvasElement} */ (document.querySelector(".image-canvas__overlay"));
      const bounds = overlay.getBoundingClientRect();
      const side = Math.ceil(Math.sqrt(count));
      const spacing = Math.min(bounds.width, bounds.height) / side;
      // The ROI in the middle of the lattice.
      const middle = Math.floor(side / 2);
      const from = { x: bounds.left + spacing * (middle + 0.5), y: bounds.top + spacing * (middle + 0.5) };
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const mouse = (/** @type {string} */ type, /** @type {number} */ x, /** @type {number} */ y) =>
        overlay.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y }));
      mouse("mousedown", from.x, from.y);
      /** @type {number[]} */
      const times = [];
      for (let move = 1; move <= moves; move++) {
        await frame();
        mouse("mousemove", from.x + (move % 40) * 2, from.y + (move % 25) * 2);
        // Registered after the canvas's own frame callback, so it runs after the movement is applied;
        // the message posted there is handled after the render that the movement scheduled.
        const frameStart = /** @type {number} */ (await frame());
        await new Promise((resolve) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = resolve;
          channel.port2.postMessage(null);
        });
        times.push(performance.now() - frameStart);
      }
      mouse("mouseup", from.x, from.y);
      return times;
    },
    { count, moves: DRAG_MOVES },
  );
  return { times, longestPause: await longestPauseSince(page, since) };
}

const server = await startHostServer();
const browser = await launchBrowser();
try {
  const scratch = await browser.context.newPage();
  const files = [
    { name: "blot-4096.png", type: "image/png", bytes: largeBlotPng(), fitted: "4096×4096" },
    { name: "photo-8192x6000.jpg", type: "image/jpeg", bytes: await browserJpeg(scratch, 8192, 6000), fitted: "4096×3000" },
  ];
  await scratch.close();

  for (const file of files) {
    /** @type {{ shownAfter: number, longestPause: number, decoding: number }[]} */
    const loads = [];
    for (let run = 0; run < runs; run++) loads.push(await timeLoad(browser.context, server.url, file, true));
    console.log(`Load and fit ${file.name} (${(file.bytes.length / 1048576).toFixed(1)} MiB): ${summary(loads.map((load) => load.shownAfter))}`);
    console.log(`  longest pause of the interface thread: ${pauseText(Math.max(...loads.map((load) => load.longestPause)))}`);
    console.log(`  the browser alone, decoding the file: ${summary(loads.map((load) => load.decoding))}`);
  }

  const huge = await timeLoad(browser.context, server.url, { name: "huge.png", type: "image/png", bytes: whiteBitmapPng(16000, 16000), fitted: "4096×4096" });
  console.log(`Load and fit a 16000 × 16000 PNG: ${huge.shownAfter.toFixed(0)} ms; longest pause of the interface thread ${pauseText(huge.longestPause)}`);

  for (const count of [96, 1024]) {
    const page = await browser.context.newPage();
    await watchLongTasks(page);
    await page.goto(server.url);
    await page.locator(".language-button").click();
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator(".drop-zone").click()]);
    await chooser.setFiles({ name: "blot-4096.png", mimeType: "image/png", buffer: /** @type {Buffer} */ (files[0]?.bytes) });
    await page.locator(".image-canvas__overlay").waitFor();
    const { times, longestPause } = await timeDrag(page, count);
    console.log(`Drag redraw, one ROI among ${count} on 4096 × 4096: ${summary(times)}; longest pause ${pauseText(longestPause)}`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
