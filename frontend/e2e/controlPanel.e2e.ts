// The control panel as a user meets it: every control of the toolbar, the sliders, the grid and
// template toggles and the advanced settings changes what it should, in both languages.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { servedBuild } from "./support/servedBuild";
import { blotPng } from "./support/images.js";
import { waitForEngineStatus } from "./support/workbenchPage";
import { clickAt, colourNear, loadByDrop, type Colour } from "./support/workspacePage";

const served = servedBuild();
let page: Page;


const SAMPLE: Colour = [0x88, 0xe2, 0xff];
const DISCS = [
  { x: 150, y: 150 },
  { x: 300, y: 150 },
  { x: 450, y: 250 },
];

/** A fresh page in English with a 600 × 400 blot shown at scale 1 and the engine ready. */
beforeEach(async () => {
  ({ page } = await served.openWorkbench());
  await page.locator(".language-button").click();
  await waitForEngineStatus(page, "ready");
  await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blotPng(600, 400, DISCS) }, { width: 600, height: 400 });
  return () => page.close();
});

const button = (name: string) => page.getByRole("button", { name, exact: true });
const pressed = (name: string) => button(name).getAttribute("aria-pressed");
const rowValue = (label: string) => page.locator(".setting-row", { hasText: label }).locator(".setting-row__value").textContent();
const slider = (name: string) => page.getByRole("slider", { name, exact: true });

async function addRois(points: ReadonlyArray<{ x: number; y: number }>): Promise<void> {
  await button("➕ Add ROI").click();
  for (const point of points) await clickAt(page, point.x, point.y);
  await button("➕ Add ROI").click();
}

describe("the toolbar", () => {
  it("shows its controls in order, the Batch button without a tooltip", async () => {
    const texts = await page.locator(".toolbar").evaluate((bar) =>
      [...bar.querySelectorAll("button:not(.hint-badge__button), label, .toolbar__assist")].map((element) => element.textContent),
    );
    expect(texts).toEqual([
      "🔍 Auto Detect",
      "helper",
      "Enhance faint dots",
      "➕ Add ROI",
      "🗑 Delete",
      "↩ Undo",
      "↪ Redo",
      "↺ Reset",
      "⇄ Current: Dark dots",
      "📐 Grid",
      "✂️ Crop",
      "📦 Batch Mode",
    ]);
    const batch = button("📦 Batch Mode");
    expect([await batch.isDisabled(), await batch.getAttribute("title")]).toEqual([false, null]);
    expect(await page.getByRole("checkbox", { name: "Enhance faint dots" }).isChecked()).toBe(true);
    expect(await page.locator(".workflow-note").textContent()).toBe(
      "For dark dots, place equal-area ROIs with the grid or a template first; auto-detection is only a helper, and sparse bright dots may miss dark dots.",
    );
  });

  it("toggles Add and Delete, undoes, redoes and resets", async () => {
    await button("➕ Add ROI").click();
    expect([await pressed("➕ Add ROI"), await pressed("🗑 Delete")]).toEqual(["true", "false"]);
    await button("🗑 Delete").click();
    expect([await pressed("➕ Add ROI"), await pressed("🗑 Delete")]).toEqual(["false", "true"]);
    await button("🗑 Delete").click();
    expect(await pressed("🗑 Delete")).toBe("false");

    await addRois(DISCS);
    expect(await page.locator(".roi-count").textContent()).toBe("3 ROIs");
    await button("↩ Undo").click();
    expect(await page.locator(".roi-count").textContent()).toBe("2 ROIs");
    await button("↪ Redo").click();
    expect(await page.locator(".roi-count").textContent()).toBe("3 ROIs");
    await button("↺ Reset").click();
    expect(await page.locator(".roi-count").count()).toBe(0);
    expect([await button("↩ Undo").isDisabled(), await button("↪ Redo").isDisabled()]).toEqual([true, true]);
  });

  it("switches the polarity, with the other polarity's name as tooltip and a hint named after the current one", async () => {
    const polarity = page.locator(".toolbar .tool-btn", { hasText: "⇄" });
    expect(await polarity.getAttribute("title")).toBe("Switch to Light dots");
    const hint = button("Dark dots description");
    await hint.hover();
    const tooltip = page.getByRole("tooltip", { name: /correction direction/ });
    expect(await tooltip.isVisible()).toBe(true);
    expect(await hint.getAttribute("aria-describedby")).toBe(await tooltip.getAttribute("id"));
    await page.mouse.move(0, 0);
    expect(await tooltip.isVisible()).toBe(false);

    await polarity.click();
    expect([await polarity.textContent(), await polarity.getAttribute("title")]).toEqual(["⇄ Current: Light dots", "Switch to Dark dots"]);
    expect(await button("Light dots description").count()).toBe(1);
  });

  it("opens the grid panel and the template list one at a time", async () => {
    await button("📐 Grid").click();
    expect([await pressed("📐 Grid"), await page.locator(".grid-panel").count()]).toEqual(["true", 1]);
    await button("💾 Templates").click();
    expect([await pressed("📐 Grid"), await pressed("💾 Templates")]).toEqual(["false", "true"]);
    expect([await page.locator(".grid-panel").count(), await page.locator(".template-list").textContent()]).toEqual([0, "No saved templates"]);
    await button("📐 Grid").click();
    expect([await page.locator(".grid-panel").count(), await page.locator(".template-list").count()]).toEqual([1, 0]);
    await button("📐 Grid").click();
    expect(await page.locator(".grid-panel").count()).toBe(0);
  });
});

describe("the sliders", () => {
  it("sets the sensitivity and the margin, showing their values", async () => {
    expect([await rowValue("Detection sensitivity"), await rowValue("Margin")]).toEqual(["1.00", "5%"]);
    const sensitivity = slider("Detection sensitivity");
    expect([await sensitivity.getAttribute("min"), await sensitivity.getAttribute("max"), await sensitivity.getAttribute("step")]).toEqual(["0.3", "1", "0.05"]);
    await sensitivity.focus();
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    expect(await rowValue("Detection sensitivity")).toBe("0.90");
    await sensitivity.press("Home");
    expect(await rowValue("Detection sensitivity")).toBe("0.30");

    // The band of 5 % (30 pixels of 600) is shaded; at 12 % a point 50 pixels in lies in it too.
    const shade = () => page.locator(".image-canvas__image").evaluate((layer) => Array.from((layer as HTMLCanvasElement).getContext("2d")!.getImageData(50, 200, 1, 1).data));
    const before = await shade();
    await slider("Margin").fill("0.12");
    expect(await rowValue("Margin")).toBe("12%");
    expect(await shade()).not.toEqual(before);
  });

  it("sizes the selected ROI, or the default radius without a selection, and applies it to all", async () => {
    const roiSize = slider("ROI Size");
    await roiSize.fill("30");
    expect(await rowValue("ROI Size")).toBe("30.0px");
    await addRois(DISCS.slice(0, 2));
    expect(await colourNear(page, DISCS[0]!.x + 30, DISCS[0]!.y, SAMPLE)).toBe(true);

    // The second ROI is selected since it was added.
    await roiSize.fill("12");
    expect(await rowValue("ROI Size")).toBe("12.0px");
    expect(await colourNear(page, DISCS[0]!.x + 30, DISCS[0]!.y, SAMPLE)).toBe(true);
    await button("↩ Undo").click();
    expect(await rowValue("ROI Size")).toBe("30.0px");
    await roiSize.fill("12");
    await button("Apply All").click();
    expect(await colourNear(page, DISCS[0]!.x + 12, DISCS[0]!.y, SAMPLE)).toBe(true);
    expect(await button("Apply All").getAttribute("title")).toBe("Apply All");

    // Without a selection the slider shows the default radius again.
    await clickAt(page, 560, 40);
    expect(await rowValue("ROI Size")).toBe("30.0px");
  });
});

describe("the advanced settings", () => {
  it("opens and closes, sets the background method with its radius, the threshold method and OD", async () => {
    const toggle = page.locator(".advanced-settings__toggle");
    expect([await toggle.textContent(), await toggle.getAttribute("aria-expanded")]).toEqual(["⚙️ Advanced Settings ▸", "false"]);
    await toggle.click();
    expect([await toggle.textContent(), await toggle.getAttribute("aria-expanded")]).toEqual(["⚙️ Advanced Settings ▾", "true"]);
    expect([await pressed("Annular Ring"), await pressed("Rolling Ball")]).toEqual(["true", "false"]);
    const radius = page.getByRole("spinbutton", { name: "RB Radius (px)" });
    expect(await radius.count()).toBe(0);

    await button("Rolling Ball").click();
    expect([await radius.inputValue(), await pressed("Auto 3×")]).toEqual(["60", "true"]);
    expect(await button("Auto 3×").getAttribute("title")).toBe(
      "Apply the 3× recommendation from the current maximum ROI radius now; it updates when ROIs or the default radius change.",
    );
    expect(await button("RB Radius (px) description").count()).toBe(1);
    await radius.fill("250");
    await radius.blur();
    expect([await radius.inputValue(), await pressed("Auto 3×")]).toEqual(["200", "false"]);
    await radius.fill("7.4");
    await radius.blur();
    expect(await radius.inputValue()).toBe("7");
    // The automatic value follows the ROIs only while Auto 3× is on.
    await slider("ROI Size").fill("40");
    expect(await radius.inputValue()).toBe("7");
    await button("Auto 3×").click();
    expect([await radius.inputValue(), await pressed("Auto 3×")]).toEqual(["120", "true"]);

    const methods = ["Otsu", "Triangle", "Li", "Isodata"];
    expect(await page.locator(".advanced-settings__row", { hasText: "Threshold Method" }).locator(".tool-btn").allTextContents()).toEqual(methods);
    await button("Li").click();
    expect(await Promise.all(methods.map(pressed))).toEqual(["false", "false", "true", "false"]);

    await addRois(DISCS);
    await button("Optical Density (OD)").click();
    expect([await pressed("Grayscale"), await pressed("Optical Density (OD)")]).toEqual(["false", "true"]);
    expect(await page.locator(".results-table thead tr").first().textContent()).toContain("OD");

    await toggle.click();
    expect(await button("Annular Ring").count()).toBe(0);
  });
});

describe("languages", () => {
  it("shows the panel in Traditional Chinese", async () => {
    await addRois(DISCS);
    await page.locator(".language-button").click();
    expect(await page.locator(".roi-count").textContent()).toBe("3 個 ROI");
    await button("📐 網格").click();
    expect(await page.locator(".grid-panel__generate").textContent()).toBe("生成網格 (8×12 = 96 ROIs)");
    expect(await button("列 說明").count()).toBe(1);
    expect(await button("欄 說明").count()).toBe(1);
    expect(await page.locator(".toolbar .tool-btn", { hasText: "⇄" }).textContent()).toBe("⇄ 目前: 暗點");
    expect(await page.getByPlaceholder("模板名稱…").count()).toBe(1);
    expect(await page.locator(".advanced-settings__toggle").textContent()).toBe("⚙️ 進階設定 ▸");
  });
});
