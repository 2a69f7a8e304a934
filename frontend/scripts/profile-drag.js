// @ts-check
// Where the time of an ROI drag goes, in headless Chromium: 1,024 ROIs on a 4096 × 4096 shaded blot,
// one ROI dragged by many pointer movements, each awaited until its table row changed, while a
// Chromium performance trace and a JavaScript sampling profile are recorded. Prints, per movement:
// the interface thread's own time by trace event (script, style, layout, paint, ...), the time of
// the other threads, and the page's functions by their inclusive and own time. Function names read
// best on a build without minification (`npx vite build --minify false`, then `npm run build` again).
// Run after a build:   node scripts/profile-drag.js [movements] [background method: annular | rolling-ball]
import { launchBrowser } from "../e2e/support/browser.js";
import { dropDrawnBlot } from "../e2e/support/drawnBlot.js";
import { startHostServer } from "../e2e/support/hostServer.js";
import { openMeasuredWorkbench, settledPage } from "./measurement.js";
import { dotCentres, loadStoredLayout, storeLayout } from "./support/storedLayout.js";

const movements = Number(process.argv[2] ?? 40);
const method = process.argv[3] ?? "annular";
const IMAGE_SIZE = 4096;
const DOTS = dotCentres({ columns: 32, rows: 32 }, IMAGE_SIZE);
const SHOWN = Number(process.env["SHOWN"] ?? 14);
const TRACE_CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "blink", "cc", "gpu"].join(",");

/** @typedef {{ name: string, ph: string, ts: number, dur?: number, pid: number, tid: number, args?: any }} TraceEvent */

/**
 * Own time (duration less that of the events nested in it) of the complete events of one thread, by name.
 * @param {TraceEvent[]} events
 */
function ownTimeByName(events) {
  const spans = events.filter((event) => event.ph === "X" && event.dur !== undefined).sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0));
  /** @type {Map<string, number>} */
  const own = new Map();
  /** @type {Array<{ name: string, end: number, children: number, dur: number }>} */
  const open = [];
  const close = (/** @type {number} */ until) => {
    while (open.length > 0 && (open.at(-1)?.end ?? 0) <= until) {
      const done = /** @type {{ name: string, end: number, children: number, dur: number }} */ (open.pop());
      own.set(done.name, (own.get(done.name) ?? 0) + done.dur - done.children);
      const parent = open.at(-1);
      if (parent !== undefined) parent.children += done.dur;
    }
  };
  for (const span of spans) {
    close(span.ts);
    open.push({ name: span.name, end: span.ts + (span.dur ?? 0), children: 0, dur: span.dur ?? 0 });
  }
  close(Infinity);
  return own;
}

/**
 * Inclusive and own sampled time of each function of a profile, named with its line.
 * @param {{ nodes: Array<{ id: number, callFrame: { functionName: string, url: string, lineNumber: number }, children?: number[] }>, samples?: number[], timeDeltas?: number[] }} profile
 */
function functionTimes(profile) {
  /** @type {Map<number, number>} */
  const parentOf = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parentOf.set(child, node.id);
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const label = (/** @type {number} */ id) => {
    const frame = byId.get(id)?.callFrame;
    if (frame === undefined) return "?";
    const file = frame.url.split("/").at(-1) ?? "";
    return `${frame.functionName || "(anonymous)"}${file ? ` ${file}:${frame.lineNumber + 1}` : ""}`;
  };
  /** @type {Map<string, { inclusive: number, own: number }>} */
  const times = new Map();
  (profile.samples ?? []).forEach((id, index) => {
    const delta = (profile.timeDeltas?.[index + 1] ?? 0) / 1000;
    const seen = new Set();
    for (let at = /** @type {number | undefined} */ (id), first = true; at !== undefined; at = parentOf.get(at), first = false) {
      const name = label(at);
      const entry = times.get(name) ?? { inclusive: 0, own: 0 };
      if (!seen.has(name)) entry.inclusive += delta;
      if (first) entry.own += delta;
      seen.add(name);
      times.set(name, entry);
    }
  });
  return times;
}

/** @param {Map<string, number>} values @param {number} scale */
const topLines = (values, scale) =>
  [...values]
    .sort((a, b) => b[1] - a[1])
    .slice(0, SHOWN)
    .map(([name, value]) => `    ${(value * scale).toFixed(2).padStart(8)} ms  ${name}`)
    .join("\n");

const server = await startHostServer();
const browser = await launchBrowser({ viewport: { width: 1440, height: 2800 } });
try {
  const page = await openMeasuredWorkbench(browser.context, server.url, () => {});
  await storeLayout(page, DOTS, 15);
  await dropDrawnBlot(page, { size: IMAGE_SIZE, dots: DOTS, radius: 15, shaded: true });
  await loadStoredLayout(page, DOTS.length);
  await settledPage(page);
  if (method === "rolling-ball") {
    await page.locator(".advanced-settings__toggle").click();
    await page.getByRole("button", { name: "Rolling Ball", exact: true }).click();
  }

  const cdp = await browser.context.newCDPSession(page);
  /** @type {TraceEvent[]} */
  const trace = [];
  cdp.on("Tracing.dataCollected", ({ value }) => trace.push(.../** @type {TraceEvent[]} */ (/** @type {unknown} */ (value))));
  const traced = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
  await cdp.send("Tracing.start", { categories: TRACE_CATEGORIES, transferMode: "ReportEvents" });
  await cdp.send("Profiler.start");
  await page.evaluate(
    async ({ dot, size, movements }) => {
      // Driven inside the page, so that nothing of the driver's own shows in the profile.
      const overlay = /** @type {HTMLCanvasElement} */ (document.querySelector(".image-canvas__overlay"));
      const bounds = overlay.getBoundingClientRect();
      const from = { x: bounds.left + (dot.x * bounds.width) / size, y: bounds.top + (dot.y * bounds.height) / size };
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const afterRendering = () => new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      });
      const mouse = (/** @type {string} */ type, /** @type {number} */ x) =>
        overlay.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: from.y }));
      mouse("mousedown", from.x);
      for (let step = 1; step <= movements; step++) {
        await frame();
        mouse("mousemove", from.x + (step % 2));
        // The canvas's own frame callback, registered first, applies the movement in this frame.
        await frame();
        await afterRendering();
      }
      mouse("mouseup", from.x);
    },
    { dot: DOTS[0], size: IMAGE_SIZE, movements },
  );
  const { profile } = await cdp.send("Profiler.stop");
  await cdp.send("Tracing.end");
  await traced;

  const threadNames = new Map(
    trace.filter((event) => event.ph === "M" && event.name === "thread_name").map((event) => [`${event.pid}:${event.tid}`, String(event.args?.name)]),
  );
  /** @type {Map<string, TraceEvent[]>} */
  const byThread = new Map();
  for (const event of trace) {
    const key = `${event.pid}:${event.tid}`;
    byThread.set(key, [...(byThread.get(key) ?? []), event]);
  }
  const perMovement = 1 / (1000 * movements);
  console.log(`${DOTS.length} ROIs, ${method}: ${movements} movements; milliseconds per movement`);
  for (const [key, events] of byThread) {
    const own = ownTimeByName(events);
    const total = [...own.values()].reduce((sum, value) => sum + value, 0);
    if (total * perMovement < 0.5) continue;
    console.log(`  thread ${threadNames.get(key) ?? key}: ${(total * perMovement).toFixed(2)} ms in trace events, own time by event:`);
    console.log(topLines(own, perMovement));
  }
  const functions = functionTimes(profile);
  const inclusive = new Map([...functions].map(([name, time]) => [name, time.inclusive]));
  const own = new Map([...functions].map(([name, time]) => [name, time.own]));
  console.log("  page functions, inclusive time:");
  console.log(topLines(inclusive, 1 / movements));
  console.log("  page functions, own time:");
  console.log(topLines(own, 1 / movements));
  await page.close();
} finally {
  await browser.close();
  await server.close();
}
