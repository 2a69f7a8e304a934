import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { servedBuild } from "./support/servedBuild";
import { browserJpeg, rgbPng, tiffFile, whiteBitmapPng, withOrientation, type Rgb } from "./support/images.js";
import {
  chooseFile,
  clickAt,
  dropBlankFile,
  displayFor,
  dropFile,
  layerPixel,
  loadByDrop,
  overlay,
  pointAt,
  recentTiles,
  waitForDisplaySize,
  type TestFile,
} from "./support/workspacePage";

const served = servedBuild();
let page: Page;
let pageErrors: string[];


beforeEach(async () => {
  ({ page, pageErrors } = await served.openWorkbench());
  await page.locator(".language-button").click();
  return async () => {
    expect(pageErrors).toEqual([]);
    await page.close();
  };
});

const RED: Rgb = [200, 40, 40];
const BLUE: Rgb = [40, 60, 200];

/** A PNG whose left half is `left` and right half `right`. */
function halvesPng(name: string, width: number, height: number, left = RED, right = BLUE): TestFile {
  return { name, mimeType: "image/png", buffer: rgbPng(width, height, (x) => (x < width / 2 ? left : right)) };
}

const button = (name: string) => page.getByRole("button", { name, exact: true });
const dropZone = () => page.getByRole("button", { name: "Drop image here or click to upload" });
const replaceImage = (file: TestFile) => chooseFile(page, button("🔁 Replace Image"), file);
const roiCountShown = () => page.locator(".roi-count").count();
const rotationShown = () => page.locator(".rotation-row .view-row__value").textContent();

/** Lets a file that should load nothing run its course. */
const settle = () => page.waitForTimeout(600);

async function addRoi(x: number, y: number): Promise<void> {
  await button("➕ Add ROI").click();
  await clickAt(page, x, y);
  await button("➕ Add ROI").click();
}

describe("the drop zone", () => {
  it("is one button named by its text and described by the hint, opening a PNG/JPEG/TIFF chooser by click, Enter and Space", async () => {
    const zone = dropZone();
    expect(await zone.getAttribute("tabindex")).toBe("0");
    const description = await zone.evaluate((element) =>
      (element.getAttribute("aria-describedby") ?? "").split(" ").map((id) => document.getElementById(id)?.textContent),
    );
    expect(description).toEqual(["PNG, JPG · Max 10MB · TIFF max 256MB · Runs 100% locally"]);
    expect(await page.locator(".drop-zone__badges span").allTextContents()).toEqual(["PNG", "JPG", "TIFF"]);

    for (const open of [() => zone.click(), () => zone.press("Enter"), () => zone.press(" ")]) {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), open()]);
      expect(await chooser.element().getAttribute("accept")).toBe("image/png,image/jpeg,image/tiff,.tif,.tiff");
    }
    expect(await page.evaluate(() => window.scrollY)).toBe(0);
  });

  it("refuses a file over 10,485,760 bytes and a WebP with their texts, read out at once, until a file passes", async () => {
    const alert = page.getByRole("alert");
    await dropBlankFile(page, "big.png", "image/png", 10_485_761);
    expect(await alert.textContent()).toBe("File exceeds 10MB limit");
    const described = await dropZone().evaluate((element) =>
      (element.getAttribute("aria-describedby") ?? "").split(" ").map((id) => document.getElementById(id)?.textContent),
    );
    expect(described).toEqual(["PNG, JPG · Max 10MB · TIFF max 256MB · Runs 100% locally", "File exceeds 10MB limit"]);

    await dropBlankFile(page, "photo.webp", "image/webp", 100);
    expect(await alert.textContent()).toBe("Only PNG, JPG and TIFF are supported");
    await page.locator(".language-button").click();
    expect(await alert.textContent()).toBe("僅支援 PNG、JPG 和 TIFF 格式");
    await page.locator(".language-button").click();

    // Exactly the limit passes the check; being no picture, it is then refused for its content.
    await dropBlankFile(page, "limit.png", "image/png", 10_485_760);
    await page.waitForFunction(() => document.querySelector("[role=alert]")?.textContent === "The file's content is not a PNG, JPG or TIFF image");
    expect(await dropZone().count()).toBe(1);
  });

  it.each<[string, () => Buffer, string, string]>([
    ["a text file renamed .png", () => Buffer.from("this is not a picture"), "The file's content is not a PNG, JPG or TIFF image", "檔案內容不是 PNG、JPG 或 TIFF 影像"],
    ["an SVG named .png", () => Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"/>'), "The file's content is not a PNG, JPG or TIFF image", "檔案內容不是 PNG、JPG 或 TIFF 影像"],
    ["a truncated PNG", () => halvesPng("x.png", 300, 200).buffer.subarray(0, 400), "The image file is damaged or incomplete and cannot be read", "影像檔已損壞或不完整，無法讀取"],
    ["an empty file", () => Buffer.alloc(0), "The file is empty: there is no image to load", "檔案是空的，沒有可載入的影像"],
    ["a PNG of 40,000 × 10 pixels", () => whiteBitmapPng(40000, 10), "The image's dimensions are too large to open", "影像尺寸過大，無法開啟"],
  ])("loads nothing from %s and says why in both languages", async (_, bytes, english, chinese) => {
    await dropFile(page, { name: "broken.png", mimeType: "image/png", buffer: bytes() });
    const alert = page.getByRole("alert");
    await page.waitForFunction((text) => document.querySelector("[role=alert]")?.textContent === text, english);
    expect(await dropZone().count()).toBe(1);
    await page.locator(".language-button").click();
    expect(await alert.textContent()).toBe(chinese);
  });
});

describe("loading images", () => {
  it("shows a dropped PNG and a chosen JPEG pixel for pixel, each first in the recent images", async () => {
    await loadByDrop(page, halvesPng("blot.png", 300, 200), { width: 300, height: 200 });
    expect(await layerPixel(page, 100, 100)).toEqual([...RED, 255]);
    expect(await layerPixel(page, 200, 100)).toEqual([...BLUE, 255]);
    expect(await recentTiles(page)).toEqual(["blot.png · 300×200"]);

    await replaceImage({ name: "photo.jpg", mimeType: "image/jpeg", buffer: await browserJpeg(page, 640, 480) });
    await waitForDisplaySize(page, { width: 640, height: 480 });
    const [r, g, b] = await layerPixel(page, 320, 240);
    expect(Math.max(r!, g!, b!)).toBeLessThan(48);
    expect(await recentTiles(page)).toEqual(["photo.jpg · 640×480", "blot.png · 300×200"]);
    expect(await page.locator(".recent-image.is-active img").getAttribute("alt")).toBe("photo.jpg");
    const thumbnail = await page.locator(".recent-image__open img").first().evaluate((image) => {
      const element = image as HTMLImageElement;
      return [element.src.slice(0, 23), element.naturalWidth, element.naturalHeight];
    });
    expect(thumbnail).toEqual(["data:image/jpeg;base64,", 96, 72]);
  });

  it("measures a 16-bit TIFF in its own levels and shows it stretched from its darkest to its brightest level", async () => {
    // A membrane at 50000 with dots at 10000 and 30000, each larger than the ROI placed on it.
    const dots = [{ x: 75, y: 100, level: 10000 }, { x: 225, y: 100, level: 30000 }];
    const level = (x: number, y: number) => dots.find((dot) => (x - dot.x) ** 2 + (y - dot.y) ** 2 <= 900)?.level ?? 50000;
    await loadByDrop(page, { name: "scan.tif", mimeType: "image/tiff", buffer: tiffFile(300, 200, level) }, { width: 300, height: 200 });
    expect(await layerPixel(page, 75, 100)).toEqual([0, 0, 0, 255]);
    expect(await layerPixel(page, 225, 100)).toEqual([128, 128, 128, 255]);
    expect(await layerPixel(page, 150, 30)).toEqual([255, 255, 255, 255]);
    await addRoi(75, 100);
    await addRoi(225, 100);
    const rows = await page.locator(".results-table tbody tr").evaluateAll((trs) =>
      trs.map((tr) => [...tr.children].map((cell) => (cell as HTMLElement).innerText)),
    );
    // Signal: background minus mean (dark dots); RawIntDen: the 1,257 pixels of a radius-20 ROI.
    expect(rows.map((cells) => cells.slice(1))).toEqual([
      ["40000", "100%", "", String(1257 * 10000)],
      ["20000", "50%", "", String(1257 * 30000)],
    ]);
  });

  it.each([
    { orientation: 3, turned: "upside down", display: { width: 300, height: 200 }, square: { x: 224, y: 149 } },
    { orientation: 6, turned: "a quarter clockwise", display: { width: 200, height: 300 }, square: { x: 149, y: 75 } },
    { orientation: 2, turned: "mirrored", display: { width: 300, height: 200 }, square: { x: 224, y: 50 } },
  ])("measures a photo whose Exif orientation turns it $turned where the canvas shows it", async ({ orientation, display, square }) => {
    // A dark 50-pixel square around (75, 50) as the camera stored it, on a light gradient.
    const stored = await browserJpeg(page, 300, 200, { x: 50, y: 25, width: 50, height: 50 });
    await loadByDrop(page, { name: "photo.jpg", mimeType: "image/jpeg", buffer: withOrientation(stored, orientation) }, display);
    expect((await layerPixel(page, square.x, square.y)).slice(0, 3).every((level) => level < 60)).toBe(true);
    await addRoi(square.x, square.y);
    const signal = Number(await page.locator(".results-table tbody tr td:nth-child(2)").innerText());
    expect(signal).toBeGreaterThan(120);
  });

  it.each([
    [4096, 3000, "4096×3000"],
    [4097, 100, "4096×100"],
    [8192, 3000, "4096×1500"],
  ])("fits a %s × %s image to %s", async (width, height, fitted) => {
    await loadByDrop(page, halvesPng("first.png", 100, 100));
    await replaceImage(halvesPng("large.png", width, height));
    await page.waitForFunction((title) => document.querySelector(".recent-image__open")?.getAttribute("title") === title, `large.png · ${fitted}`);
    const [fittedWidth, fittedHeight] = fitted.split("×").map(Number) as [number, number];
    const shown = await page.locator(".image-canvas__image").evaluate((layer) => [(layer as HTMLCanvasElement).width, (layer as HTMLCanvasElement).height]);
    expect(shown[1]! / shown[0]!).toBeCloseTo(fittedHeight / fittedWidth, 2);
    expect(await layerPixel(page, shown[0]! / 4, shown[1]! / 2)).toEqual([...RED, 255]);
    expect(await layerPixel(page, (3 * shown[0]!) / 4, shown[1]! / 2)).toEqual([...BLUE, 255]);
    // Large pictures cross to the browser and are decoded there: seconds on a busy machine.
  }, 90_000);

  it.each<[string, () => TestFile, string]>([
    ["a text file renamed .png", () => ({ name: "broken.png", mimeType: "image/png", buffer: Buffer.from("this is not a picture") }), "The file's content is not a PNG, JPG or TIFF image"],
    ["a truncated PNG", () => ({ name: "broken.png", mimeType: "image/png", buffer: halvesPng("x.png", 300, 200).buffer.subarray(0, 400) }), "The image file is damaged or incomplete and cannot be read"],
    ["an empty file", () => ({ name: "broken.png", mimeType: "image/png", buffer: Buffer.alloc(0) }), "The file is empty: there is no image to load"],
    ["a GIF", () => ({ name: "anim.gif", mimeType: "image/gif", buffer: Buffer.from("GIF89a") }), "Only PNG, JPG and TIFF are supported"],
    ["a PNG over 10 MB", () => ({ name: "big.png", mimeType: "image/png", buffer: Buffer.alloc(11_000_000) }), "File exceeds 10MB limit"],
    ["a 20000 × 20000 picture", () => ({ name: "huge.png", mimeType: "image/png", buffer: whiteBitmapPng(20000, 20000) }), "The image's dimensions are too large to open"],
  ])("Replace Image with %s says why and leaves the image, the ROIs and the history as they were", async (_, file, message) => {
    await loadByDrop(page, halvesPng("blot.png", 300, 200), { width: 300, height: 200 });
    await addRoi(150, 100);
    await replaceImage(file());
    await page.locator(".image-controls__error", { hasText: message }).waitFor();
    expect(await page.locator(".roi-count").textContent()).toBe("1 ROIs");
    expect(await button("↩ Undo").isEnabled()).toBe(true);
    expect(await layerPixel(page, 60, 100)).toEqual([...RED, 255]);
    expect(await recentTiles(page)).toEqual(["blot.png · 300×200"]);
  }, 90_000);
});

describe("the recent images", () => {
  it("re-opens an entry with no ROIs and no rotation, in place in the list; the active tile does nothing", async () => {
    await loadByDrop(page, halvesPng("red.png", 300, 200, RED, RED), { width: 300, height: 200 });
    await replaceImage(halvesPng("blue.png", 200, 300, BLUE, BLUE));
    await waitForDisplaySize(page, { width: 200, height: 300 });
    await button("↻ +90°").click();
    await page.locator(".rotation-row .view-row__value", { hasText: "90.0°" }).waitFor();
    await addRoi(150, 100);

    await page.getByRole("img", { name: "red.png" }).click();
    await waitForDisplaySize(page, { width: 300, height: 200 });
    expect(await layerPixel(page, 150, 100)).toEqual([...RED, 255]);
    expect(await roiCountShown()).toBe(0);
    expect(await rotationShown()).toBe("0.0°");
    expect(await recentTiles(page)).toEqual(["blue.png · 200×300", "red.png · 300×200"]);
    expect(await page.locator(".recent-image.is-active img").getAttribute("alt")).toBe("red.png");

    await addRoi(150, 100);
    await page.getByRole("img", { name: "red.png" }).click();
    await settle();
    expect(await roiCountShown()).toBe(1);
  });

  it("keeps one entry per file and five in all; the remove button removes only its entry", async () => {
    await loadByDrop(page, halvesPng("a.png", 100, 100), { width: 100, height: 100 });
    for (const [name, size] of [["b.png", 110], ["a.png", 100]] as const) {
      await replaceImage(halvesPng(name, size, size));
      await waitForDisplaySize(page, { width: size, height: size });
    }
    expect(await recentTiles(page)).toEqual(["a.png · 100×100", "b.png · 110×110"]);

    for (const [index, name] of ["c.png", "d.png", "e.png", "f.png"].entries()) {
      await replaceImage(halvesPng(name, 120 + index, 50));
      await waitForDisplaySize(page, { width: 120 + index, height: 50 });
    }
    expect((await recentTiles(page)).map((title) => title.split(" · ")[0])).toEqual(["f.png", "e.png", "d.png", "c.png", "a.png"]);

    const tile = page.locator(".recent-image").filter({ has: page.getByRole("img", { name: "d.png" }) });
    await tile.hover();
    expect(await tile.getByRole("button", { name: "Remove" }).isVisible()).toBe(true);
    await tile.getByRole("button", { name: "Remove" }).click();
    expect((await recentTiles(page)).map((title) => title.split(" · ")[0])).toEqual(["f.png", "e.png", "c.png", "a.png"]);
    expect(await page.locator(".recent-image.is-active img").getAttribute("alt")).toBe("f.png");

    await page.locator(".recent-image").first().hover();
    await page.locator(".recent-image").first().getByRole("button", { name: "Remove" }).click();
    expect(await page.locator(".recent-image.is-active").count()).toBe(0);
    expect(await overlay(page).count()).toBe(1);
  });
});

describe("rotation", () => {
  /** Waits until the canvas shows a working image of `width` × `height`; returns its display size. */
  async function waitForWorkingSize(width: number, height: number): Promise<{ width: number; height: number }> {
    const display = await displayFor(page, width, height);
    await waitForDisplaySize(page, display);
    return display;
  }

  async function loadPlate(): Promise<void> {
    await loadByDrop(page, halvesPng("plate.png", 1000, 800));
    await waitForWorkingSize(1000, 800);
  }

  it("turns by the quick buttons with the exact size formula, clearing the ROIs, from the image as loaded", async () => {
    await loadPlate();
    await addRoi(300, 300);
    expect(await button("↺ Reset 0°").isDisabled()).toBe(true);

    await button("↻ +90°").click();
    const turned = await waitForWorkingSize(801, 1000);
    // Turned clockwise, the left (red) half lies on top; the extra column is white.
    expect(await layerPixel(page, turned.width / 2, turned.height / 4)).toEqual([...RED, 255]);
    expect(await layerPixel(page, turned.width / 2, (3 * turned.height) / 4)).toEqual([...BLUE, 255]);
    expect(await roiCountShown()).toBe(0);
    expect(await rotationShown()).toBe("90.0°");

    await button("⤴ 180°").click();
    await page.locator(".rotation-row .view-row__value", { hasText: "-90.0°" }).waitFor();
    await waitForWorkingSize(801, 1001);
    expect(await page.getByRole("spinbutton", { name: "Rotation" }).inputValue()).toBe("-90");
    // Previewed minus applied is −360: no visible turn.
    expect(await page.locator(".image-canvas__image").evaluate((layer) => layer.style.transform)).toBe("rotate(-360deg)");

    await button("↺ Reset 0°").click();
    const reset = await waitForWorkingSize(1000, 800);
    expect(await layerPixel(page, reset.width / 4, reset.height / 2)).toEqual([...RED, 255]);
    expect(await button("↺ Reset 0°").isDisabled()).toBe(true);

    await button("↺ -90°").click();
    await page.locator(".rotation-row .view-row__value", { hasText: "-90.0°" }).waitFor();
    await waitForWorkingSize(801, 1001);
  });

  it("previews a typed angle on the canvas and applies it on Enter", async () => {
    await loadPlate();
    const field = page.getByRole("spinbutton", { name: "Rotation" });
    await field.fill("200");
    expect(await rotationShown()).toBe("180.0°");
    await field.fill("12.25");
    expect(await rotationShown()).toBe("12.3°");
    await field.press("ArrowDown");
    expect(await rotationShown()).toBe("11.8°");
    expect(await page.locator(".image-canvas__image").evaluate((layer) => layer.style.transform)).toBe("rotate(11.75deg)");
    expect(await overlay(page).evaluate((layer) => getComputedStyle(layer).transform)).toBe("none");
    await field.fill("90");
    await field.press("Enter");
    await waitForWorkingSize(801, 1000);
    expect(await page.locator(".image-canvas__image").evaluate((layer) => layer.style.transform)).toBe("none");
    expect(await field.evaluate((element) => element === document.activeElement)).toBe(false);
  });

  it("applies the slider's angle when the slider is let go", async () => {
    await loadPlate();
    const slider = page.getByRole("slider", { name: "Rotation" });
    await slider.focus();
    await slider.press("End");
    await waitForWorkingSize(1001, 801);
    expect(await rotationShown()).toBe("180.0°");
  });
});

describe("crop", () => {
  async function dragCrop(from: [number, number], to: [number, number]): Promise<void> {
    await overlay(page).scrollIntoViewIfNeeded();
    const start = await pointAt(page, ...from);
    const end = await pointAt(page, ...to);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(end.x, end.y, { steps: 4 });
    await page.mouse.up();
  }

  it("draws the rectangle, enables Confirm Crop above 10 × 10, cancels, confirms and resets", async () => {
    await loadByDrop(page, halvesPng("plate.png", 600, 400), { width: 600, height: 400 });
    await addRoi(300, 200);
    await button("✂️ Crop").click();
    const confirm = button("Confirm Crop");
    expect(await confirm.isDisabled()).toBe(true);

    await dragCrop([100, 100], [110, 150]);
    expect(await confirm.isDisabled()).toBe(true);
    expect(await page.locator(".crop-bar__size").count()).toBe(0);
    await dragCrop([111, 111], [100, 100]);
    expect(await confirm.isEnabled()).toBe(true);
    expect(await page.locator(".crop-bar__size").textContent()).toBe("11×11 px");

    await button("Cancel").click();
    expect(await page.locator(".crop-bar").count()).toBe(0);
    expect(await layerPixel(page, 50, 50)).toEqual([...RED, 255]);

    await button("✂️ Crop").click();
    // Dragged from bottom right to top left, across the middle of the image.
    await dragCrop([420, 300], [200, 100]);
    expect(await page.locator(".crop-bar__size").textContent()).toBe("220×200 px");
    // Outside the rectangle the image is shaded; its outline is white.
    const shaded = await layerPixel(page, 50, 50);
    expect(shaded[0]).toBeLessThan(RED[0] * 0.6);
    expect(await layerPixel(page, 310, 200)).toEqual([...BLUE, 255]);
    await confirm.click();
    await waitForDisplaySize(page, { width: 220, height: 200 });
    expect(await layerPixel(page, 50, 100)).toEqual([...RED, 255]);
    expect(await layerPixel(page, 150, 100)).toEqual([...BLUE, 255]);
    expect(await roiCountShown()).toBe(0);
    expect(await page.locator(".crop-bar").count()).toBe(0);

    await button("↺ Reset Crop").click();
    await waitForDisplaySize(page, { width: 600, height: 400 });
    expect(await button("↺ Reset Crop").count()).toBe(0);
    expect(await recentTiles(page)).toEqual(["plate.png · 600×400"]);
  });
});

describe("image steps in the edit history", () => {
  const undo = () => button("↩ Undo").click();
  const redo = () => button("↪ Redo").click();
  const roiCountText = () => page.locator(".roi-count").textContent();

  it("undoes Replace Image, a recent image and a rotation back to the image before, with its ROIs, and redoes them", async () => {
    await loadByDrop(page, halvesPng("red.png", 300, 200, RED, RED), { width: 300, height: 200 });
    await addRoi(100, 100);
    await addRoi(200, 100);
    await replaceImage(halvesPng("blue.png", 200, 300, BLUE, BLUE));
    await waitForDisplaySize(page, { width: 200, height: 300 });
    expect(await roiCountShown()).toBe(0);

    await undo();
    await waitForDisplaySize(page, { width: 300, height: 200 });
    expect(await layerPixel(page, 150, 50)).toEqual([...RED, 255]);
    expect(await roiCountText()).toBe("2 ROIs");
    expect(await page.locator(".recent-image.is-active img").getAttribute("alt")).toBe("red.png");
    await redo();
    await waitForDisplaySize(page, { width: 200, height: 300 });
    expect(await roiCountShown()).toBe(0);

    await addRoi(100, 100);
    await button("↻ +90°").click();
    await waitForDisplaySize(page, { width: 300, height: 201 });
    await undo();
    await waitForDisplaySize(page, { width: 200, height: 300 });
    expect(await roiCountText()).toBe("1 ROIs");
    expect(await rotationShown()).toBe("0.0°");
    await redo();
    await waitForDisplaySize(page, { width: 300, height: 201 });
    expect(await rotationShown()).toBe("90.0°");

    await page.getByRole("img", { name: "red.png" }).click();
    await waitForDisplaySize(page, { width: 300, height: 200 });
    await undo();
    await waitForDisplaySize(page, { width: 300, height: 201 });
    expect(await page.locator(".recent-image.is-active img").getAttribute("alt")).toBe("blue.png");
    // Back through the rotation and the ROI added, to the red image with its two ROIs.
    await undo();
    await undo();
    await undo();
    await waitForDisplaySize(page, { width: 300, height: 200 });
    expect(await roiCountText()).toBe("2 ROIs");
  });

  it("resets a crop only on the image it was made on; undo brings the cropped image back with its ROIs", async () => {
    await loadByDrop(page, halvesPng("plate.png", 600, 400), { width: 600, height: 400 });
    await button("✂️ Crop").click();
    await overlay(page).scrollIntoViewIfNeeded();
    const start = await pointAt(page, 100, 100);
    const end = await pointAt(page, 400, 300);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(end.x, end.y, { steps: 4 });
    await page.mouse.up();
    await button("Confirm Crop").click();
    await waitForDisplaySize(page, { width: 300, height: 200 });
    await addRoi(100, 100);

    await replaceImage(halvesPng("other.png", 500, 250, BLUE, BLUE));
    await waitForDisplaySize(page, { width: 500, height: 250 });
    await addRoi(200, 100);
    // The replacing image was never cropped: there is nothing for Reset Crop to return to.
    expect(await button("↺ Reset Crop").count()).toBe(0);

    await undo();
    await undo();
    await waitForDisplaySize(page, { width: 300, height: 200 });
    expect(await roiCountText()).toBe("1 ROIs");
    await button("↺ Reset Crop").click();
    await waitForDisplaySize(page, { width: 600, height: 400 });
    expect(await roiCountShown()).toBe(0);
    await undo();
    await waitForDisplaySize(page, { width: 300, height: 200 });
    expect(await roiCountText()).toBe("1 ROIs");
    expect(await button("↺ Reset Crop").count()).toBe(1);
  });
});
