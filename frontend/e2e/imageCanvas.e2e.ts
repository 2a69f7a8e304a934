import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { servedBuild } from "./support/servedBuild";
import { blotPng, rgbPng } from "./support/images.js";
import {
  clickAt,
  colourNear,
  imageLayer,
  layerPixel,
  loadByDrop,
  overlay,
  pointAt,
  type Colour,
} from "./support/workspacePage";

const served = servedBuild();
let page: Page;


const SAMPLE: Colour = [0x88, 0xe2, 0xff];
const STANDARD: Colour = [0xa8, 0x9d, 0xff];
const SELECTED: Colour = [0xd7, 0xbc, 0x90];
const MEMBRANE: Colour = [230, 225, 215];

const DISCS = [
  { x: 100, y: 100 },
  { x: 220, y: 100 },
  { x: 340, y: 100 },
];

/** A fresh page in English with a 600 × 400 blot, shown at scale 1. */
beforeEach(async () => {
  ({ page } = await served.openWorkbench());
  await page.locator(".language-button").click();
  await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blotPng(600, 400, DISCS) }, { width: 600, height: 400 });
  return () => page.close();
});

const button = (name: string) => page.getByRole("button", { name, exact: true });
const roiCount = () => page.locator(".roi-count").textContent();

/** Whether a circle of `radius` around (x, y) is drawn in `colour` at its rightmost and leftmost points. */
async function circleDrawn(x: number, y: number, radius: number, colour: Colour): Promise<boolean> {
  return (await colourNear(page, x + radius, y, colour)) && (await colourNear(page, x - radius, y, colour));
}

async function addRoisOnDiscs(): Promise<void> {
  await button("➕ Add ROI").click();
  for (const disc of DISCS) await clickAt(page, disc.x, disc.y);
  await button("➕ Add ROI").click();
}

async function drag(from: { x: number; y: number }, to: { x: number; y: number }, steps = 8): Promise<void> {
  // The whole canvas in the window (pressing a panel button may have scrolled it away), so that
  // neither end of the drag needs scrolling.
  await overlay(page).scrollIntoViewIfNeeded();
  const start = await pointAt(page, from.x, from.y);
  const end = await pointAt(page, to.x, to.y);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(end.x, end.y, { steps });
  await page.mouse.up();
}

describe("the image canvas", () => {
  it("has two layers of the display size, an accessible overlay in the tab order, and a focus outline", async () => {
    const sizes = await page.locator(".image-canvas canvas").evaluateAll((layers) =>
      layers.map((layer) => [(layer as HTMLCanvasElement).width, (layer as HTMLCanvasElement).height]),
    );
    expect(sizes).toEqual([
      [600, 400],
      [600, 400],
    ]);
    const canvas = page.getByRole("img", { name: "Dot blot image and ROI editing canvas" });
    expect(await canvas.getAttribute("aria-keyshortcuts")).toBe("ArrowUp ArrowDown ArrowLeft ArrowRight Delete Backspace");
    expect(await canvas.getAttribute("tabindex")).toBe("0");
    await canvas.focus();
    const outline = await canvas.evaluate((element) => {
      const style = getComputedStyle(element);
      return [style.outlineStyle, style.outlineWidth, style.outlineOffset, style.outlineColor];
    });
    expect(outline).toEqual(["solid", "2px", "2px", "rgb(47, 111, 106)"]);
    await page.locator(".language-button").click();
    expect(await page.getByRole("img", { name: "Dot blot 影像與 ROI 編輯畫布" }).count()).toBe(1);
  });

  it("draws the image with the margin band shade over its edges", async () => {
    // The band is 5 % of each side: 30 view pixels left and right, 20 above and below.
    const shaded = await layerPixel(page, 10, 200);
    expect(shaded.slice(0, 3).every((value, channel) => value < (MEMBRANE[channel] as number))).toBe(true);
    expect(await layerPixel(page, 300, 300)).toEqual([...MEMBRANE, 255]);
  });

  it("adds ROIs in add mode, numbered and drawn in the sample colour, the last one selected", async () => {
    await addRoisOnDiscs();
    expect(await roiCount()).toBe("3 ROIs");
    expect(await circleDrawn(100, 100, 20, SAMPLE)).toBe(true);
    expect(await circleDrawn(220, 100, 20, SAMPLE)).toBe(true);
    expect(await circleDrawn(340, 100, 20, SELECTED)).toBe(true);
    expect(await page.locator(".image-canvas__overlay").evaluate((element) => getComputedStyle(element).cursor)).toBe("grab");
    await button("➕ Add ROI").click();
    expect(await overlay(page).evaluate((element) => getComputedStyle(element).cursor)).toBe("crosshair");
  });

  it("selects and drags an ROI, recorded as one undo step", async () => {
    await addRoisOnDiscs();
    await drag({ x: 105, y: 100 }, { x: 205, y: 250 });
    expect(await circleDrawn(200, 250, 20, SELECTED)).toBe(true);
    expect(await circleDrawn(100, 100, 20, SAMPLE)).toBe(false);
    await button("↩ Undo").click();
    expect(await circleDrawn(100, 100, 20, SELECTED)).toBe(true);
    expect(await circleDrawn(200, 250, 20, SELECTED)).toBe(false);
    await button("↪ Redo").click();
    expect(await circleDrawn(200, 250, 20, SELECTED)).toBe(true);
  });

  it("keeps the drawing order while dragging: a later ROI stays drawn over the dragged one", async () => {
    await addRoisOnDiscs();
    await drag({ x: 100, y: 100 }, { x: 205, y: 100 });
    // The circles of ROI 1 (now at 205, 100) and ROI 2 (at 220, 100) cross at (212.5, 81.5), in pixel (212, 81).
    expect(await colourNear(page, 212, 81, SAMPLE, 0)).toBe(true);
    expect(await colourNear(page, 185, 100, SELECTED, 1)).toBe(true);
  });

  it("leaves nothing behind after a drag across other ROIs and labels: the layer is as drawing it afresh makes it", async () => {
    await addRoisOnDiscs();
    // ROI 1 over ROI 2, its label and ROI 3's, a frame at a time.
    await drag({ x: 100, y: 100 }, { x: 300, y: 85 }, 24);
    await imageLayer(page).evaluate((canvas: HTMLCanvasElement) => {
      Object.assign(window, { draggedLayer: canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data });
    });
    // Selecting nothing and then the ROI again draws the whole layer afresh each time.
    await clickAt(page, 500, 300);
    expect(await circleDrawn(300, 85, 20, SELECTED)).toBe(false);
    await clickAt(page, 300, 85);
    expect(await circleDrawn(300, 85, 20, SELECTED)).toBe(true);
    const largestDifference = await imageLayer(page).evaluate((canvas: HTMLCanvasElement) => {
      const dragged = (window as unknown as { draggedLayer: Uint8ClampedArray }).draggedLayer;
      const afresh = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
      let largest = 0;
      for (let at = 0; at < afresh.length; at++) largest = Math.max(largest, Math.abs(afresh[at]! - dragged[at]!));
      return largest;
    });
    // Labels drawn on a transparent surface first and then over the image may round a level apart.
    expect(largestDifference).toBeLessThanOrEqual(1);
  });

  it("ends a drag where the pointer leaves the canvas, and records it", async () => {
    await addRoisOnDiscs();
    await overlay(page).scrollIntoViewIfNeeded();
    const start = await pointAt(page, 100, 100);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    const inside = await pointAt(page, 30, 300);
    await page.mouse.move(inside.x, inside.y, { steps: 5 });
    const outside = await pointAt(page, -40, 300);
    await page.mouse.move(outside.x, outside.y, { steps: 2 });
    await page.mouse.up();
    // The drag stopped at the last movement inside; moving back in changes nothing.
    const back = await pointAt(page, 300, 300);
    await page.mouse.move(back.x, back.y, { steps: 3 });
    expect(await circleDrawn(30, 300, 20, SELECTED)).toBe(true);
    expect(await colourNear(page, 320, 300, SELECTED, 3)).toBe(false);
    await button("↩ Undo").click();
    expect(await circleDrawn(100, 100, 20, SELECTED)).toBe(true);
  });

  it("nudges the selected ROI with the arrow keys, 5 pixels with Shift, one undo step each", async () => {
    await addRoisOnDiscs();
    await clickAt(page, 220, 100);
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Shift+ArrowUp");
    expect(await circleDrawn(222, 95, 20, SELECTED)).toBe(true);
    await button("↩ Undo").click();
    expect(await circleDrawn(222, 100, 20, SELECTED)).toBe(true);
    await button("↩ Undo").click();
    expect(await circleDrawn(221, 100, 20, SELECTED)).toBe(true);
  });

  it("resizes the selected ROI with the wheel, 2 pixels a step and never below 5, and scrolls as usual without a selection", async () => {
    await addRoisOnDiscs();
    await clickAt(page, 220, 100);
    const over = await pointAt(page, 220, 100);
    await page.mouse.move(over.x, over.y);
    await page.mouse.wheel(0, -100);
    await page.mouse.wheel(0, -100);
    expect(await circleDrawn(220, 100, 24, SELECTED)).toBe(true);
    for (let step = 0; step < 12; step++) await page.mouse.wheel(0, 100);
    expect(await circleDrawn(220, 100, 5, SELECTED)).toBe(true);
    await button("↩ Undo").click();
    expect(await circleDrawn(220, 100, 5, SELECTED)).toBe(true);

    const wheelSuppressed = () =>
      overlay(page).evaluate((element) => !element.dispatchEvent(new WheelEvent("wheel", { deltaY: 100, cancelable: true })));
    expect(await wheelSuppressed()).toBe(true);
    await clickAt(page, 500, 300);
    expect(await wheelSuppressed()).toBe(false);
  });

  it("toggles the type with a double-click: standard ROIs are dashed in their own colour with a star", async () => {
    await addRoisOnDiscs();
    await page.mouse.dblclick(...Object.values(await pointAt(page, 100, 100)) as [number, number]);
    await clickAt(page, 500, 300);
    // Dashes of 6 on and 3 off: some points of the circle are drawn, some are not.
    const onCircle = await Promise.all(
      Array.from({ length: 24 }, (_, step) => {
        const angle = (step / 24) * 2 * Math.PI;
        return colourNear(page, 100 + 20 * Math.cos(angle), 100 + 20 * Math.sin(angle), STANDARD, 0);
      }),
    );
    expect(onCircle.some(Boolean)).toBe(true);
    expect(onCircle.every(Boolean)).toBe(false);
    expect(await circleDrawn(220, 100, 20, SAMPLE)).toBe(true);
    await page.mouse.dblclick(...Object.values(await pointAt(page, 100, 100)) as [number, number]);
    await clickAt(page, 500, 300);
    expect(await circleDrawn(100, 100, 20, SAMPLE)).toBe(true);
  });

  it("in add mode a double-click on free space adds one ROI and makes it a standard", async () => {
    await button("➕ Add ROI").click();
    await page.mouse.dblclick(...Object.values(await pointAt(page, 400, 250)) as [number, number]);
    await button("➕ Add ROI").click();
    await clickAt(page, 500, 350);
    expect(await roiCount()).toBe("1 ROIs");
    expect(await colourNear(page, 400, 250 - 20, STANDARD, 2)).toBe(true);
  });

  it("deletes with the Delete key and in delete mode", async () => {
    await addRoisOnDiscs();
    await clickAt(page, 220, 100);
    await page.keyboard.press("Delete");
    expect(await roiCount()).toBe("2 ROIs");
    expect(await colourNear(page, 240, 100, SELECTED, 3)).toBe(false);
    await button("🗑 Delete").click();
    expect(await overlay(page).evaluate((element) => getComputedStyle(element).cursor)).toBe("not-allowed");
    await clickAt(page, 100, 100);
    expect(await roiCount()).toBe("1 ROIs");
    await clickAt(page, 500, 300);
    expect(await roiCount()).toBe("1 ROIs");
    await button("↩ Undo").click();
    await button("↩ Undo").click();
    expect(await roiCount()).toBe("3 ROIs");
  });

  it("a press in the overlap of two ROIs selects the later one, drawn on top", async () => {
    await button("➕ Add ROI").click();
    await clickAt(page, 200, 300);
    await clickAt(page, 225, 300);
    await button("➕ Add ROI").click();
    await clickAt(page, 500, 350);
    await clickAt(page, 212, 300);
    expect(await circleDrawn(225, 300, 20, SELECTED)).toBe(true);
    expect(await colourNear(page, 180, 300, SAMPLE)).toBe(true);
  });

  it("shows contrast and brightness on the image layer only, leaving its pixels as they are", async () => {
    const before = await layerPixel(page, 300, 300);
    await page.getByRole("slider", { name: "Contrast" }).fill("1.5");
    await page.getByRole("slider", { name: "Brightness" }).fill("0.5");
    expect(await imageLayer(page).evaluate((layer) => getComputedStyle(layer).filter)).toBe("contrast(1.5) brightness(0.5)");
    expect(await overlay(page).evaluate((layer) => getComputedStyle(layer).filter)).toBe("none");
    expect(await layerPixel(page, 300, 300)).toEqual(before);
    await button("Reset View").click();
    expect(await imageLayer(page).evaluate((layer) => getComputedStyle(layer).filter)).toBe("none");
  });

  it("maps a press back through the rotation preview: turned 90°, the view's top right is the image's top left", async () => {
    const square = rgbPng(400, 400, () => [200, 200, 200]);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), button("🔁 Replace Image").click()]);
    await chooser.setFiles({ name: "square.png", mimeType: "image/png", buffer: square });
    await page.waitForFunction(() => document.querySelector<HTMLCanvasElement>(".image-canvas__image")?.width === 400);
    // Moving the slider previews the turn; it is applied only when the slider is let go.
    await page.getByRole("slider", { name: "Rotation" }).fill("90");
    expect(await imageLayer(page).evaluate((layer) => getComputedStyle(layer).transform)).toBe("matrix(0, 1, -1, 0, 0, 0)");
    await button("➕ Add ROI").click();
    await clickAt(page, 350, 50);
    // The layer's own pixels are unturned: the new ROI lies at the image's top left.
    expect(await circleDrawn(50, 50, 20, SELECTED)).toBe(true);
  });
});
