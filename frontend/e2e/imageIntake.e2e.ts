import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { servedBuild } from "./support/servedBuild";
import { browserJpeg, rgbPng, whiteBitmapPng, type Rgb } from "./support/images.js";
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
  it("is one button named by its text and described by the hint, opening a PNG/JPEG chooser by click, Enter and Space", async () => {
    const zone = dropZone();
    expect(await zone.getAttribute("tabindex")).toBe("0");
    const description = await zone.evaluate((element) =>
      (element.getAttribute("aria-describedby") ?? "").split(" ").map((id) => document.getElementById(id)?.textContent),
    );
    expect(description).toEqual(["PNG, JPG · Max 10MB · Runs 100% locally"]);
    expect(await page.locator(".drop-zone__badges span").allTextContents()).toEqual(["PNG", "JPG"]);

    for (const open of [() => zone.click(), () => zone.press("Enter"), () => zone.press(" ")]) {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), open()]);
      expect(await chooser.element().getAttribute("accept")).toBe("image/png,image/jpeg");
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
    expect(described).toEqual(["PNG, JPG · Max 10MB · Runs 100% locally", "File exceeds 10MB limit"]);

    await dropBlankFile(page, "photo.webp", "image/webp", 100);
    expect(await alert.textContent()).toBe("Only PNG and JPG are supported");
    await page.locator(".language-button").click();
    expect(await alert.textContent()).toBe("僅支援 PNG 和 JPG 格式");
    await page.locator(".language-button").click();

    // Exactly the limit passes the check (and, being no picture, loads nothing).
    await dropBlankFile(page, "limit.png", "image/png", 10_485_760);
    expect(await alert.textContent()).toBe("");
    await settle();
    expect(await dropZone().count()).toBe(1);
  });

  it.each<[string, () => Buffer]>([
    ["a text file renamed .png", () => Buffer.from("this is not a picture")],
    ["a truncated PNG", () => halvesPng("x.png", 300, 200).buffer.subarray(0, 400)],
    ["an empty file", () => Buffer.alloc(0)],
  ])("loads nothing from %s and shows no message", async (_, bytes) => {
    await dropFile(page, { name: "broken.png", mimeType: "image/png", buffer: bytes() });
    await settle();
    expect(await dropZone().count()).toBe(1);
    expect(await page.getByRole("alert").textContent()).toBe("");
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
  });

  it.each<[string, () => Buffer]>([
    ["a text file renamed .png", () => Buffer.from("this is not a picture")],
    ["a truncated PNG", () => halvesPng("x.png", 300, 200).buffer.subarray(0, 400)],
    ["an empty file", () => Buffer.alloc(0)],
  ])("Replace Image with %s leaves the image, the ROIs and the history as they were", async (_, bytes) => {
    await loadByDrop(page, halvesPng("blot.png", 300, 200), { width: 300, height: 200 });
    await addRoi(150, 100);
    await replaceImage({ name: "broken.png", mimeType: "image/png", buffer: bytes() });
    await settle();
    expect(await page.locator(".roi-count").textContent()).toBe("1 ROIs");
    expect(await button("↩ Undo").isEnabled()).toBe(true);
    expect(await layerPixel(page, 60, 100)).toEqual([...RED, 255]);
    expect(await recentTiles(page)).toEqual(["blot.png · 300×200"]);
  });

  it("fits a 20000 × 20000 picture while the page stays usable, keeping the work until it is ready", async () => {
    await loadByDrop(page, halvesPng("blot.png", 300, 200), { width: 300, height: 200 });
    await addRoi(150, 100);
    await replaceImage({ name: "huge.png", mimeType: "image/png", buffer: whiteBitmapPng(20000, 20000) });
    // Decoding and fitting take seconds; meanwhile the current image takes a new ROI.
    await addRoi(60, 60);
    expect(await page.locator(".roi-count").textContent()).toBe("2 ROIs");
    expect(await recentTiles(page)).toEqual(["blot.png · 300×200"]);
    await page.waitForFunction(
      () => document.querySelector(".recent-image__open")?.getAttribute("title") === "huge.png · 4096×4096",
      undefined,
      { timeout: 90_000 },
    );
    expect(await roiCountShown()).toBe(0);
    expect(await layerPixel(page, 300, 300)).toEqual([255, 255, 255, 255]);
  }, 120_000);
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
