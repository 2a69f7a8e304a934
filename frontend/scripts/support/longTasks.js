// @ts-check
// The longest pause of a page's interface thread, from Chromium's long-task entries: every task that holds
// the thread for more than 50 ms is reported with its whole duration once it ends, so no pause can slip
// between the samples of a timer. Watch before navigating; ask after the measured action.

/**
 * Records every long task of the page from its first script on.
 * @param {import("playwright-core").Page} page
 */
export async function watchLongTasks(page) {
  await page.addInitScript(() => {
    /** @type {Array<{ start: number, duration: number }>} */
    const tasks = [];
    const record = (/** @type {PerformanceEntryList} */ entries) => {
      for (const entry of entries) tasks.push({ start: entry.startTime, duration: entry.duration });
    };
    const observer = new PerformanceObserver((list) => record(list.getEntries()));
    observer.observe({ type: "longtask", buffered: true });
    Object.assign(window, { longTasks: { tasks, takeRecords: () => record(observer.takeRecords()) } });
  });
}

/**
 * The page's current time, the origin of `longestPauseSince`.
 * @param {import("playwright-core").Page} page
 */
export const pageNow = (page) => page.evaluate(() => performance.now());

/**
 * Milliseconds of the longest task that ended after `since` (a time of the page's clock), and began
 * before `until` when given; 0 when none took over 50 ms.
 * @param {import("playwright-core").Page} page
 * @param {number} since
 * @param {number} [until]
 */
export function longestPauseSince(page, since, until = Infinity) {
  return page.evaluate(
    ([since, until]) => {
      const watched = /** @type {{ tasks: Array<{ start: number, duration: number }>, takeRecords(): void }} */ (
        /** @type {any} */ (window).longTasks
      );
      watched.takeRecords();
      const durations = watched.tasks.filter((task) => task.start + task.duration > since && task.start < until).map((task) => task.duration);
      return Math.max(0, ...durations);
    },
    [since, until],
  );
}

/**
 * A longest pause as printed: its milliseconds, or that no task took over 50 ms.
 * @param {number} milliseconds
 */
export const pauseText = (milliseconds) => (milliseconds > 0 ? `${milliseconds.toFixed(0)} ms` : "no task over 50 ms");
