// @ts-check
// Measures batch mode in headless Chromium: 50 blots of 2048 × 1536 pixels, each with 96 dots, put
// under a layout of 96 ROIs (a 8 × 12 template), dropped together on batch mode; reported per run: the
// time from the drop to the combined CSV handed to the download, per image, and the longest pause of
// the interface thread meanwhile, as the longest 'longtask' entry and as the longest gap of a ticker
// that runs every 5 ms; and how the interface answers input meanwhile: a key is pressed every 40 ms
// through the browser's own input path, and each press is timed by the page's event timing from the
// moment the browser took it until the frame after its handling was painted (the longest reported).
// Also reported: the processor time the browser's processes spent per image
// (all its threads, read from /proc), which other programs sharing the machine do not inflate the way
// they inflate the elapsed time. Medians over the runs. Run after `npm run build`:
//   node scripts/measure-batch.js [runs] [images]
// With --files DIR the images are DIR's membrane-*.png, chosen in batch mode's file chooser, under the
// template DIR/grid.json: the files the command-line analyser's throughput benchmark writes
// (`cmake --build build --target cli_benchmarks`), so that both rates are measured on the same
// images; --background rolling-ball measures with the rolling-ball background.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser } from "../e2e/support/browser.js";
import { startHostServer } from "../e2e/support/hostServer.js";
import { median, settledPage } from "./measurement.js";
import { STORED_TEMPLATES_KEY } from "./support/storedLayout.js";

/** The value after `--name` on the command line, if given. */
function option(/** @type {string} */ name) {
  const at = process.argv.indexOf(name);
  return at < 0 ? undefined : process.argv[at + 1];
}
const [runArgument, imageArgument] = process.argv.slice(2).filter((argument, index, all) => !argument.startsWith("--") && !all[index - 1]?.startsWith("--"));
const runs = Number(runArgument ?? 3);
const filesFolder = option("--files");
const background = option("--background") ?? "annular";
const chosenFiles = filesFolder === undefined ? [] : readdirSync(filesFolder).filter((name) => /^membrane-\d+\.png$/.test(name)).map((name) => join(filesFolder, name));
const IMAGES = filesFolder === undefined ? Number(imageArgument ?? 50) : chosenFiles.length;
const WIDTH = 2048;
const HEIGHT = 1536;
const ROWS = 8;
const COLUMNS = 12;
const DOT_RADIUS = 30;
const ROI_RADIUS = 24;

const TICKS_PER_MS = 100 / 1000;

/** Processor time in milliseconds spent so far by the processes descending from this one (Linux). */
function descendantsCpuMs() {
  /** @type {Map<number, { parent: number, ticks: number }>} */
  const processes = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The fields after the command name, which sits in parentheses and may hold spaces.
      const fields = readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1]?.split(" ") ?? [];
      processes.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // The process ended meanwhile.
    }
  }
  const isDescendant = (/** @type {number} */ pid) => {
    for (let at = processes.get(pid)?.parent; at !== undefined && at > 1; at = processes.get(at)?.parent) {
      if (at === process.pid) return true;
    }
    return false;
  };
  let ticks = 0;
  for (const [pid, { ticks: spent }] of processes) if (isDescendant(pid)) ticks += spent;
  return ticks / TICKS_PER_MS;
}

/** The longest answer to a key press; 0 when every press was answered within the 16 ms event timing reports from. */
const answerText = (/** @type {number} */ ms) => (ms === 0 ? "under 16 ms" : `${ms.toFixed(0)} ms`);

/** Dot centres: a 8 × 12 array with a margin of one spacing. */
const DOTS = Array.from({ length: ROWS * COLUMNS }, (_, index) => ({
  x: Math.round((WIDTH / (COLUMNS + 1)) * ((index % COLUMNS) + 1)),
  y: Math.round((HEIGHT / (ROWS + 1)) * (Math.floor(index / COLUMNS) + 1)),
}));

const TEMPLATE = [
  {
    name: "array",
    rois: DOTS.map((dot, index) => ({
      id: index + 1,
      cx: dot.x,
      cy: dot.y,
      radius: ROI_RADIUS,
      type: "sample",
      label: `${String.fromCharCode(65 + Math.floor(index / COLUMNS))}${(index % COLUMNS) + 1}`,
    })),
    defaultRadius: ROI_RADIUS,
    createdAt: 1,
  },
];

/**
 * Draws the blots in the page as PNG files (kept on the window) with a shading, specks and dots
 * of levels that differ from image to image.
 * @param {{ count: number, width: number, height: number, dots: { x: number, y: number }[], radius: number }} blots
 */
async function drawBlots({ count, width, height, dots, radius }) {
  /** @type {File[]} */
  const files = [];
  for (let image = 0; image < count; image++) {
    const surface = new OffscreenCanvas(width, height);
    const context = /** @type {OffscreenCanvasRenderingContext2D} */ (surface.getContext("2d"));
    const shading = context.createLinearGradient(0, 0, width, height);
    shading.addColorStop(0, "rgb(232, 226, 214)");
    shading.addColorStop(1, "rgb(204, 198, 186)");
    context.fillStyle = shading;
    context.fillRect(0, 0, width, height);
    dots.forEach((dot, index) => {
      const level = 30 + ((index * 37 + image * 11) % 170);
      context.fillStyle = `rgb(${level}, ${level}, ${level})`;
      context.beginPath();
      context.arc(dot.x + (image % 5) - 2, dot.y + (image % 3) - 1, radius, 0, 2 * Math.PI);
      context.fill();
    });
    for (let speck = 0; speck < 400; speck++) {
      context.fillStyle = `rgba(60, 50, 40, ${0.1 + ((speck * 7) % 10) / 20})`;
      context.fillRect((speck * 7919 + image * 104729) % width, (speck * 6151 + image * 3571) % height, 2 + (speck % 4), 2 + (speck % 3));
    }
    const blob = await surface.convertToBlob({ type: "image/png" });
    files.push(new File([blob], `blot-${String(image + 1).padStart(2, "0")}.png`, { type: "image/png" }));
  }
  Object.assign(window, { batchFiles: files });
}

/**
 * Records the interface thread's pauses from the moment the images are given to batch mode until the
 * combined CSV is made: the drawn files dropped here, or (`chosen`) files chosen in the chooser.
 * @param {number | null} chosen how many files will be chosen, or null to drop the drawn ones
 */
function measureUntilCsv(chosen) {
  return new Promise((resolve) => {
    const files = /** @type {File[]} */ (/** @type {any} */ (window).batchFiles ?? []);
    const count = chosen ?? files.length;
    let started = performance.now();
    const longTasks = /** @type {number[]} */ ([]);
    const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((entry) => entry.duration)));
    observer.observe({ type: "longtask" });
    let longestAnswer = 0;
    const answers = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.startTime >= started) longestAnswer = Math.max(longestAnswer, entry.duration);
    });
    // Entries come only for presses answered in 16 ms or more, which are the ones that matter here.
    answers.observe(/** @type {PerformanceObserverInit} */ ({ type: "event", durationThreshold: 16 }));
    let longestGap = 0;
    let lastTick = performance.now();
    let ticking = true;
    const tick = () => {
      const now = performance.now();
      longestGap = Math.max(longestGap, now - lastTick);
      lastTick = now;
      if (ticking) setTimeout(tick, 5);
    };
    setTimeout(tick, 5);

    const createUrl = URL.createObjectURL.bind(URL);
    const progress = /** @type {HTMLElement} */ (document.querySelector(".batch-progress__count"));
    URL.createObjectURL = (blob) => {
      if (!(blob instanceof Blob) || !blob.type.startsWith("text/csv")) return createUrl(blob);
      const ended = performance.now();
      ticking = false;
      observer.disconnect();
      answers.disconnect();
      URL.createObjectURL = createUrl;
      resolve({ totalMs: ended - started, longestTask: Math.max(0, ...longTasks), longestGap, longestAnswer });
      return createUrl(blob);
    };
    const done = `${count} / ${count} `;
    const watcher = new MutationObserver(() => {
      if (!progress.textContent?.startsWith(done)) return;
      watcher.disconnect();
      /** @type {HTMLButtonElement} */ (document.querySelector(".batch-progress button")).click();
    });
    watcher.observe(progress, { childList: true, characterData: true, subtree: true });
    if (chosen !== null) {
      const chooser = document.querySelector(".batch-intake input[type=file]");
      chooser?.addEventListener("change", () => (started = performance.now()), { capture: true, once: true });
      return;
    }
    const transfer = new DataTransfer();
    for (const file of files) transfer.items.add(file);
    document.querySelector(".batch-intake")?.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
}

const server = await startHostServer();
const browser = await launchBrowser();
try {
  /** @type {{ perImage: number, cpuPerImage: number, longestTask: number, longestGap: number, longestAnswer: number }[]} */
  const results = [];
  for (let run = 0; run < runs; run++) {
    const page = await browser.context.newPage();
    page.on("console", (message) => message.type() === "error" && console.log(`  console: ${message.text()}`));
    await page.goto(server.url);
    const template = filesFolder === undefined ? TEMPLATE : [JSON.parse(readFileSync(join(filesFolder, "grid.json"), "utf8"))];
    await page.evaluate(([key, stored]) => localStorage.setItem(key, stored), [STORED_TEMPLATES_KEY, JSON.stringify(template)]);
    await page.reload();
    await page.locator('.workspace[data-engine-status="ready"]').waitFor();
    if (filesFolder === undefined) {
      await page.evaluate(drawBlots, { count: IMAGES, width: WIDTH, height: HEIGHT, dots: DOTS, radius: DOT_RADIUS });
      await page.evaluate(() => {
        const transfer = new DataTransfer();
        transfer.items.add(/** @type {any} */ (window).batchFiles[0]);
        document.querySelector(".drop-zone")?.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      });
    } else {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator(".drop-zone").click()]);
      await chooser.setFiles(chosenFiles[0] ?? "");
    }
    await page.locator(".image-canvas__overlay").waitFor();
    await page.locator(".template-row button", { hasText: "💾" }).click();
    await page.locator(".template-list__load").click();
    if (background === "rolling-ball") {
      await page.locator(".advanced-settings__toggle").click();
      await page.locator("button", { hasText: "Rolling Ball" }).click();
    }
    // The workspace measures its own image with the layout and setting first; batch mode opens after.
    await page.evaluate(() => new Promise((resolve) => requestIdleCallback(resolve)));
    await page.locator(".toolbar button", { hasText: "📦" }).click();
    // The images come once batch mode has settled, as when a user chooses them.
    await settledPage(page);
    const cpuBefore = descendantsCpuMs();
    const measuring = page.evaluate(measureUntilCsv, filesFolder === undefined ? null : IMAGES);
    if (filesFolder !== undefined) {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator(".batch-intake button").click()]);
      await chooser.setFiles(chosenFiles);
    }
    let measuringDone = false;
    const pressing = (async () => {
      while (!measuringDone) {
        await page.keyboard.press("Shift");
        await new Promise((resolve) => setTimeout(resolve, 40));
      }
    })();
    const measured = /** @type {{ totalMs: number, longestTask: number, longestGap: number, longestAnswer: number }} */ (await measuring);
    measuringDone = true;
    await pressing;
    const cpuPerImage = (descendantsCpuMs() - cpuBefore) / IMAGES;
    const perImage = measured.totalMs / IMAGES;
    results.push({ perImage, cpuPerImage, longestTask: measured.longestTask, longestGap: measured.longestGap, longestAnswer: measured.longestAnswer });
    console.log(
      `run ${run + 1}: ${perImage.toFixed(1)} ms per image (${measured.totalMs.toFixed(0)} ms for ${IMAGES}), ` +
        `processor time ${cpuPerImage.toFixed(1)} ms per image, ` +
        `longest long task ${measured.longestTask.toFixed(0)} ms, longest ticker gap ${measured.longestGap.toFixed(1)} ms, ` +
        `longest key press to painted answer ${answerText(measured.longestAnswer)}`,
    );
    await page.close();
  }
  console.log(
    `median of ${runs} runs: ${median(results.map((r) => r.perImage)).toFixed(1)} ms per image, ` +
      `processor time ${median(results.map((r) => r.cpuPerImage)).toFixed(1)} ms per image, ` +
      `longest long task ${median(results.map((r) => r.longestTask)).toFixed(0)} ms, ` +
      `longest ticker gap ${median(results.map((r) => r.longestGap)).toFixed(1)} ms, ` +
      `longest key press to painted answer ${answerText(median(results.map((r) => r.longestAnswer)))}`,
  );
} finally {
  await browser.close();
  await server.close();
}
