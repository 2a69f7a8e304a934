// Drives the workspace as a user would: files dropped on the drop zone or picked in the file
// chooser, and reads back what the canvas shows.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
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

/** Files above this size go to the chooser from disk: their bytes would cross the driver connection slowly. */
const CHOOSE_FROM_DISK_BYTES = 1 << 20;

/**
 * The folder that large chosen files are written to. It stays until the test process ends: the page
 * reads a chosen file from disk only after the choice, so removing it at once would make it unreadable.
 */
let chosenFilesFolder: string | null = null;

function chosenFilesDirectory(): string {
  if (chosenFilesFolder === null) {
    const folder = mkdtempSync(join(tmpdir(), "maculon-choice-"));
    process.on("exit", () => rmSync(folder, { recursive: true, force: true }));
    chosenFilesFolder = folder;
  }
  return chosenFilesFolder;
}

/**
 * Clicks `trigger` and picks `file` in the file chooser it opens (a large one written to a temporary
 * file first, whose media type then follows from its name).
 */
export async function chooseFile(page: Page, trigger: Locator, file: TestFile): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), trigger.click()]);
  if (file.buffer.length <= CHOOSE_FROM_DISK_BYTES) {
    await chooser.setFiles(file);
    return;
  }
  const path = join(mkdtempSync(join(chosenFilesDirectory(), "file-")), file.name);
  writeFileSync(path, file.buffer);
  await chooser.setFiles(path);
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

export type Colour = readonly [number, number, number];

/** Whether some pixel of the image layer within `reach` view pixels of (x, y) has exactly `colour`. */
export function colourNear(page: Page, x: number, y: number, colour: Colour, reach = 2): Promise<boolean> {
  return imageLayer(page).evaluate(
    (layer, { x, y, colour, reach }) => {
      const size = 2 * reach + 1;
      const { data } = (layer as HTMLCanvasElement).getContext("2d")!.getImageData(Math.round(x) - reach, Math.round(y) - reach, size, size);
      for (let index = 0; index < data.length; index += 4) {
        if (data[index] === colour[0] && data[index + 1] === colour[1] && data[index + 2] === colour[2]) return true;
      }
      return false;
    },
    { x, y, colour, reach },
  );
}

/** Rows of the window under the workbench's sticky header, where a press would not reach the page below. */
const HEADER_ROOM = 100;

/**
 * The page position of view point (x, y) of the overlay. When the point lies under the header or
 * below the window, the page first scrolls the overlay's top just below the header, so that later
 * points of a canvas shorter than the window need no scrolling; on a taller canvas, to the point.
 */
export async function pointAt(page: Page, x: number, y: number): Promise<{ x: number; y: number }> {
  await overlay(page).evaluate(
    (layer, { y, headerRoom }) => {
      const top = layer.getBoundingClientRect().top;
      if (top + y >= headerRoom && top + y < innerHeight) return;
      const toOverlayTop = top - headerRoom - 20;
      scrollBy(0, top - toOverlayTop + y < innerHeight - 20 ? toOverlayTop : top + y - innerHeight / 2);
    },
    { y, headerRoom: HEADER_ROOM },
  );
  const box = await overlay(page).boundingBox();
  if (box === null) throw new Error("the canvas is not shown");
  return { x: box.x + x, y: box.y + y };
}

export async function clickAt(page: Page, x: number, y: number): Promise<void> {
  const at = await pointAt(page, x, y);
  await page.mouse.click(at.x, at.y);
}

/** The display size of a working image of `width` × `height` at zoom 1: fitted to the canvas container's inner width. */
export function displayFor(page: Page, width: number, height: number): Promise<{ width: number; height: number }> {
  return page.locator(".image-canvas").evaluate(
    (container, [width, height]) => {
      const style = getComputedStyle(container);
      const inner = container.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const scale = Math.min(1, inner / width);
      return { width: Math.round(width * scale), height: Math.round(height * scale) };
    },
    [width, height] as const,
  );
}
