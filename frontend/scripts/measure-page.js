// @ts-check
// Reports the production bundle sizes (raw and gzip) and the time from navigation to engine "ready"
// in headless Chromium (median of several page loads), with the longest pause of the interface thread
// from navigation on. Run after `npm run build`:
//   node scripts/measure-page.js [runs]
import { gzipSync } from "node:zlib";
import { launchBrowser } from "../e2e/support/browser.js";
import { readAssetTable, startHostServer } from "../e2e/support/hostServer.js";
import { longestPauseSince, pauseText, watchLongTasks } from "./support/longTasks.js";
import { median } from "./measurement.js";

const runs = Number(process.argv[2] ?? 9);

const kiB = (/** @type {number} */ bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

console.log("Bundle sizes:");
for (const [path, bytes] of readAssetTable()) {
  console.log(`  ${path.padEnd(40)} raw ${kiB(bytes.length).padStart(10)}   gzip ${kiB(gzipSync(bytes, { level: 9 }).length).padStart(10)}`);
}

const server = await startHostServer();
const browser = await launchBrowser();
try {
  /** @type {number[]} */
  const times = [];
  let longestPause = 0;
  for (let run = 0; run < runs; run++) {
    const page = await browser.context.newPage();
    await watchLongTasks(page);
    // Stamps the moment the workspace reports the engine ready, relative to navigation start.
    await page.addInitScript(() => {
      const observer = new MutationObserver(() => {
        if (document.querySelector('.workspace[data-engine-status="ready"]')) {
          document.documentElement.dataset["engineReadyAt"] = String(performance.now());
          observer.disconnect();
        }
      });
      observer.observe(document, { subtree: true, childList: true, attributes: true });
    });
    await page.goto(server.url);
    await page.locator("html[data-engine-ready-at]").waitFor();
    times.push(Number(await page.locator("html").getAttribute("data-engine-ready-at")));
    longestPause = Math.max(longestPause, await longestPauseSince(page, 0));
    await page.close();
  }
  const shown = times.map((time) => time.toFixed(1)).join(", ");
  console.log(`Navigation to engine "ready" over ${runs} loads: median ${median(times).toFixed(1)} ms (${shown})`);
  console.log(`  longest pause of the interface thread: ${pauseText(longestPause)}`);
} finally {
  await browser.close();
  await server.close();
}
