// Drives the workspace as a user would: files dropped on the drop zone or picked in the file
// chooser, and reads back what the canvas shows.
import type { Locator, Page } from "playwright-core";

export interface TestFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

/** Drags `file` over the drop zone and drops it there. */
export async function dropFile(page: Page, file: TestFile): Promise<void> {
  const dataTransfer = await page.evaluateHandle(
    ({ name, mimeType, base64 }) => {
      const bytes = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name, { type: mimeType }));
      return transfer;
    },
    { name: file.name, mimeType: file.mimeType, base64: file.buffer.toString("base64") },
  );
  for (const type of ["dragenter", "dragover", "drop"]) await page.dispatchEvent(".drop-zone", type, { dataTransfer });
}

/** Drops a file of `size` zero bytes made inside the page (no bytes cross to the browser). */
export async function dropBlankFile(page: Page, name: string, mimeType: string, size: number): Promise<void> {
  const dataTransfer = await page.evaluateHandle(
    ({ name, mimeType, size }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(size)], name, { type: mimeType }));
      return transfer;
    },
    { name, mimeType, size },
  );
  await page.dispatchEvent(".drop-zone", "drop", { dataTransfer });
}

/** Clicks `trigger` and picks `file` in the file chooser it opens. */
export async function chooseFile(page: Page, trigger: Locator, file: TestFile): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), trigger.click()]);
  await chooser.setFiles(file);
}

export const imageLayer = (page: Page) => page.locator(".image-canvas__image");
export const overlay = (page: Page) => page.locator(".image-canvas__overlay");

/** Drops `file` and waits until the canvas shows an image of `width` × `height` view pixels. */
export async function loadByDrop(page: Page, file: TestFile, display?: { width: number; height: number }): Promise<void> {
  await dropFile(page, file);
  await overlay(page).waitFor();
  if (display) await waitForDisplaySize(page, display);
}

export async function waitForDisplaySize(page: Page, size: { width: number; height: number }): Promise<void> {
  await page.waitForFunction(
    ({ width, height }) => {
      const layer = document.querySelector<HTMLCanvasElement>(".image-canvas__image");
      return layer?.width === width && layer.height === height;
    },
    size,
  );
}

/** RGBA of the image layer at view pixel (x, y). */
export function layerPixel(page: Page, x: number, y: number): Promise<number[]> {
  return imageLayer(page).evaluate(
    (layer, [x, y]) => Array.from((layer as HTMLCanvasElement).getContext("2d")!.getImageData(x, y, 1, 1).data),
    [x, y] as const,
  );
}

/** The recent-image tiles' tooltips, in list order. */
export function recentTiles(page: Page): Promise<string[]> {
  return page.locator(".recent-image__open").evaluateAll((tiles) => tiles.map((tile) => tile.getAttribute("title") ?? ""));
}
