// @ts-check
// A layout of many ROIs put on the workbench the quick way a user would: saved as a template in the
// persistent store and loaded with one press, instead of one press per ROI.

/**
 * Dot centres in image pixels on a `size` × `size` image, evenly spread with a margin of one spacing.
 * @param {{ columns: number, rows: number }} layout @param {number} size
 */
export function dotCentres({ columns, rows }, size) {
  const stepX = size / (columns + 1);
  const stepY = size / (rows + 1);
  return Array.from({ length: columns * rows }, (_, index) => ({
    x: Math.round(stepX * ((index % columns) + 1)),
    y: Math.round(stepY * (Math.floor(index / columns) + 1)),
  }));
}

/** Where the page keeps its templates in the persistent store. */
export const STORED_TEMPLATES_KEY = "fernhollow_roi_templates";

/**
 * The stored value of a single template of ROIs of `radius` on `dots`.
 * @param {{ x: number, y: number }[]} dots @param {number} radius
 */
export function storedLayoutValue(dots, radius) {
  const template = {
    name: `${dots.length} dots`,
    rois: dots.map((dot, index) => ({ id: index + 1, cx: dot.x, cy: dot.y, radius, type: "sample" })),
    defaultRadius: radius,
    createdAt: 0,
  };
  return JSON.stringify([template]);
}

/**
 * Stores a template of ROIs of `radius` on `dots` and reloads the page, which reads its templates when
 * it starts; the page comes back in English with the engine ready. Call before an image is loaded.
 * @param {import("playwright-core").Page} page @param {{ x: number, y: number }[]} dots @param {number} radius
 */
export async function storeLayout(page, dots, radius) {
  await page.evaluate(([key, stored]) => localStorage.setItem(key, stored), [STORED_TEMPLATES_KEY, storedLayoutValue(dots, radius)]);
  await page.reload();
  await page.locator('.workspace[data-engine-status="ready"]').waitFor();
  await page.locator(".language-button").click();
}

/**
 * Loads the stored layout on the image shown and waits for its ROI count and the results table.
 * @param {import("playwright-core").Page} page @param {number} count
 */
export async function loadStoredLayout(page, count) {
  await page.getByRole("button", { name: "💾 Templates", exact: true }).click();
  await page.locator(".template-list__load").click();
  await page.locator(".roi-count", { hasText: `${count} ROIs` }).waitFor({ timeout: 120_000 });
  await page.locator(".results-table tbody tr").first().waitFor();
}
