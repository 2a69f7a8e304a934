// Placing ROIs as a user does: auto-detection on generated blots of both polarities, an 8 × 12
// grid from two clicks, guide lines with Apply Points, and templates that outlive a reload.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { startHostServer } from "./support/hostServer.js";
import { servedBuild } from "./support/servedBuild";
import { rgbPng } from "./support/images.js";
import { waitForEngineStatus } from "./support/workbenchPage";
import { clickAt, colourNear, loadByDrop, overlay, pointAt, type Colour } from "./support/workspacePage";

const served = servedBuild();

const SAMPLE: Colour = [0x88, 0xe2, 0xff];
const DISC_RADIUS = 12;

interface Dot {
  x: number;
  y: number;
}

/** A 600 × 400 blot (shown at scale 1) with discs of radius 12 at `dots`. */
function blot(dots: readonly Dot[], membrane: number, disc: number): Buffer {
  return rgbPng(600, 400, (x, y) => {
    const level = dots.some((dot) => (x - dot.x) ** 2 + (y - dot.y) ** 2 <= DISC_RADIUS ** 2) ? disc : membrane;
    return [level, level, level];
  });
}

/** Dots of a `rows` × `cols` grid from (x0, y0), `step` pixels apart, row by row. */
function gridDots(rows: number, cols: number, x0: number, y0: number, step: number): Dot[] {
  return Array.from({ length: rows * cols }, (_, index) => ({ x: x0 + step * (index % cols), y: y0 + step * Math.floor(index / cols) }));
}

/** Switches the page to English, waits for the engine and loads `image`. */
async function prepare(page: Page, image: Buffer): Promise<void> {
  await page.locator(".language-button").click();
  await waitForEngineStatus(page, "ready");
  await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: image }, { width: 600, height: 400 });
}

async function openWith(image: Buffer): Promise<Page> {
  const { page } = await served.openWorkbench();
  await prepare(page, image);
  return page;
}

const polarityNote = (page: Page) => page.locator(".toolbar__note").textContent();

/**
 * A 600 × 400 photograph of a light membrane with dark discs at `dots`, lying on a dark bench that
 * fills a 50-pixel band along every edge: vignetting, a slow gradient and noise on both.
 */
function photographedBlot(dots: readonly Dot[]): Buffer {
  let seed = 7;
  const noise = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return (seed / 2147483648 - 0.5) * 16;
  };
  return rgbPng(600, 400, (x, y) => {
    const vignette = 1 - 0.25 * (((x - 300) / 300) ** 2 + ((y - 200) / 200) ** 2);
    const onBench = x < 50 || y < 50 || x >= 550 || y >= 350;
    const inDot = dots.some((dot) => (x - dot.x) ** 2 + (y - dot.y) ** 2 <= DISC_RADIUS ** 2);
    const base = onBench ? 40 : inDot ? 95 : 215 - x / 30;
    const level = Math.max(0, Math.min(255, Math.round(base * vignette + noise())));
    return [level, level, Math.max(0, level - 6)];
  });
}

const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const roiCount = (page: Page) => page.locator(".roi-count").textContent();
const labelColumn = (page: Page) =>
  page.locator(".results-table tbody .results-table__label").evaluateAll((cells) => cells.map((cell) => cell.textContent));

describe("auto-detection", () => {
  // Three rows of four dots, and one dot inside the 5 % margin band (x < 30).
  const dots = gridDots(3, 4, 120, 90, 110);
  const edgeDot = { x: 16, y: 200 };

  it.each([
    ["dark discs on a light membrane", 225, 50, "Current: Dark dots"],
    ["light discs on a dark membrane", 35, 210, "Current: Light dots"],
  ])("finds one ROI per disc outside the margin for %s, with the polarity decided on load", async (_, membrane, disc, polarity) => {
    const page = await openWith(blot([...dots, edgeDot], membrane, disc));
    await page.getByRole("button", { name: polarity }).waitFor();

    for (const enhanceFaint of [true, false]) {
      await page.getByRole("checkbox", { name: "Enhance faint dots" }).setChecked(enhanceFaint);
      await button(page, "🔍 Auto Detect").click();
      await page.locator(".roi-count", { hasText: "12 ROIs" }).waitFor();
      expect(await page.getByRole("button", { name: polarity }).count()).toBe(1);

      // Every ROI has the one radius shown in the ROI-size row, within a pixel of the discs'.
      const shown = (await page.locator(".setting-row", { hasText: "ROI Size" }).locator(".setting-row__value").textContent()) ?? "";
      const radius = Number(shown.replace("px", ""));
      expect(Math.abs(radius - DISC_RADIUS)).toBeLessThan(1.5);
      for (const dot of dots) expect(await colourNear(page, dot.x + radius, dot.y, SAMPLE, 2)).toBe(true);
      expect(await colourNear(page, edgeDot.x + radius, edgeDot.y, SAMPLE, 2)).toBe(false);
      // A new list: nothing to undo.
      expect(await button(page, "↩ Undo").isDisabled()).toBe(true);
    }
    await page.close();
  });

  it("reads dark dots on a photographed membrane lying on a dark bench, and keeps the polarity the user sets", async () => {
    const page = await openWith(photographedBlot(dots));
    await page.getByRole("button", { name: "Current: Dark dots" }).waitFor();
    expect(await polarityNote(page)).toBe("");

    await page.getByRole("button", { name: "Current: Dark dots" }).click();
    await button(page, "🔍 Auto Detect").click();
    await button(page, "🔍 Auto Detect").waitFor();
    expect(await page.getByRole("button", { name: "Current: Light dots" }).count()).toBe(1);
    await page.close();
  });

  it("says beside the polarity button when a membrane shows no dots to judge by, until the user chooses", async () => {
    const page = await openWith(blot([], 225, 225));
    await page.locator(".toolbar__note", { hasText: "Weak evidence for this polarity — please check" }).waitFor();
    await page.locator(".language-button").click();
    expect(await polarityNote(page)).toBe("極性證據不足，請確認是暗點還是亮點");
    await page.getByRole("button", { name: "目前: 暗點" }).click();
    expect(await polarityNote(page)).toBe("");
    await page.close();
  });

  it("shows Detecting… on a disabled button while it runs", async () => {
    const page = await openWith(blot(dots, 225, 50));
    await page.evaluate(() => {
      const seen: string[] = [];
      new MutationObserver(() => {
        const detect = document.querySelector(".toolbar .tool-btn");
        if (detect) seen.push(`${detect.textContent} ${(detect as HTMLButtonElement).disabled}`);
      }).observe(document.querySelector(".toolbar")!, { subtree: true, childList: true, characterData: true, attributes: true });
      Object.assign(window, { detectButtonStates: seen });
    });
    await button(page, "🔍 Auto Detect").click();
    await page.locator(".roi-count", { hasText: "12 ROIs" }).waitFor();
    await button(page, "🔍 Auto Detect").waitFor();
    const states = await page.evaluate(() => (window as unknown as { detectButtonStates: string[] }).detectButtonStates);
    expect(states).toContain("Detecting… true");
    expect(states.at(-1)).toBe("🔍 Auto Detect false");
    await page.close();
  });

  it("empties the list and keeps the default radius when nothing lies outside the margin", async () => {
    const page = await openWith(blot([{ x: 15, y: 15 }, { x: 585, y: 385 }, { x: 300, y: 385 }], 225, 50));
    await button(page, "➕ Add ROI").click();
    await clickAt(page, 300, 200);
    await page.getByRole("checkbox", { name: "Enhance faint dots" }).uncheck();
    await button(page, "🔍 Auto Detect").click();
    await page.locator(".roi-count").waitFor({ state: "detached" });
    expect(await page.locator(".setting-row", { hasText: "ROI Size" }).locator(".setting-row__value").textContent()).toBe("20.0px");
    await page.close();
  });

  it("answers with the engine's state while there is no engine", async () => {
    const strictServer = await startHostServer({ allowEngineCompilation: false });
    try {
      for (const [language, message] of [
        ["zh-TW", "無法載入本機分析引擎，請重新啟動 App。"],
        ["en", "The local analysis engine could not be loaded; restart the app."],
      ] as const) {
        const { page } = await served.openWorkbench(strictServer.url);
        await waitForEngineStatus(page, "error");
        if (language === "en") await page.locator(".language-button").click();
        await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blot(dots, 225, 50) });
        const dialog = page.waitForEvent("dialog");
        const press = page.locator(".toolbar .tool-btn").first().click();
        const shown = await dialog;
        expect([shown.type(), shown.message()]).toEqual(["alert", message]);
        await shown.dismiss();
        await press;
        expect(await page.locator(".roi-count").count()).toBe(0);
        await page.close();
      }
    } finally {
      await strictServer.close();
    }
  });
});

describe("the grid", () => {
  // 8 × 12 dots, 40 pixels apart, from (70, 60) to (510, 340).
  const dots = gridDots(8, 12, 70, 60, 40);

  it("lays out A1 … H12 from a click on the top-left and one on the bottom-right dot", async () => {
    const page = await openWith(blot(dots, 225, 50));
    await button(page, "📐 Grid").click();
    const generate = page.locator(".grid-panel__generate");
    expect(await generate.textContent()).toBe("Generate Grid (8×12 = 96 ROIs)");
    expect(await generate.isDisabled()).toBe(true);

    await button(page, "🎯 Set 2 Points").click();
    expect(await page.locator(".grid-panel__status").textContent()).toBe("Click the top-left dot");
    await clickAt(page, 70, 60);
    expect(await page.locator(".grid-panel__status").textContent()).toBe("Click the bottom-right dot");
    await clickAt(page, 510, 340);
    expect(await page.locator(".grid-panel__status").textContent()).toBe("TL(70,60) → BR(510,340)");
    expect(await page.locator(".grid-panel__spacing").textContent()).toBe("Spacing: 40×40 px");
    expect(await button(page, "🎯 Set 2 Points").getAttribute("aria-pressed")).toBe("false");

    await generate.click();
    expect(await roiCount(page)).toBe("96 ROIs");
    const labels = await labelColumn(page);
    expect(labels.slice(0, 13)).toEqual(["A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10", "A11", "A12", "B1"]);
    expect(labels.at(-1)).toBe("H12");
    expect(new Set(labels).size).toBe(96);
    for (const dot of [dots[0]!, dots[95]!]) expect(await colourNear(page, dot.x + 20, dot.y, SAMPLE)).toBe(true);
    expect(await button(page, "↩ Undo").isDisabled()).toBe(true);
    await page.close();
  });

  it("drags a guide line, snaps to an intersection unless Alt is held, and applies the intersections", async () => {
    const page = await openWith(blot(dots, 225, 50));
    await button(page, "📐 Grid").click();
    await button(page, "🎯 Set 2 Points").click();
    // Guides at the thirds of 600 × 400: v1 200, v2 400, h1 133, h2 267. Drag v1 onto the third column.
    const from = await pointAt(page, 200, 20);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x - 30, from.y, { steps: 4 });
    await page.mouse.up();
    expect(await page.locator(".grid-panel__guides").textContent()).toBe("Drag guide lines to align; hold Alt to disable snap" + "Apply Points");

    // 15 view pixels from (170, 133): snapped; with Alt: taken as pressed.
    await clickAt(page, 180, 144);
    expect(await page.locator(".grid-panel__status").textContent()).toBe("Click the bottom-right dot");
    await button(page, "🎯 Set 2 Points").click();
    expect(await page.locator(".grid-panel__status").textContent()).toBe("TL(170,133)");

    // Back at the thirds; 15.6 view pixels from (200, 133), and more than 8 from either line.
    await button(page, "🎯 Set 2 Points").click();
    await page.keyboard.down("Alt");
    await clickAt(page, 210, 145);
    await page.keyboard.up("Alt");
    await button(page, "🎯 Set 2 Points").click();
    expect(await page.locator(".grid-panel__status").textContent()).toBe("TL(210,145)");

    await button(page, "🎯 Set 2 Points").click();
    await button(page, "Apply Points").click();
    expect(await page.locator(".grid-panel__status").textContent()).toBe("TL(200,133) → BR(400,267)");
    expect(await page.locator(".grid-panel__guides").count()).toBe(0);
    expect(await overlay(page).evaluate((canvas) => getComputedStyle(canvas).cursor)).toBe("grab");
    await page.close();
  });

  it("says how many points it left out in the margin band, and keeps them with Margin 0", async () => {
    const page = await openWith(blot(dots, 225, 50));
    await button(page, "📐 Grid").click();
    await page.getByRole("spinbutton", { name: "Rows", exact: true }).fill("2");
    await page.getByRole("spinbutton", { name: "Cols", exact: true }).fill("3");
    await button(page, "🎯 Set 2 Points").click();
    // The first column at x = 20 lies in the 5 % band (x < 30).
    await clickAt(page, 20, 60);
    await clickAt(page, 510, 340);
    await page.locator(".grid-panel__generate").click();
    expect(await roiCount(page)).toBe("4 ROIs");
    const skipped = page.locator(".grid-panel__skipped");
    expect(await skipped.textContent()).toBe("2 of 6 points skipped: in the margin band — set Margin to 0 to keep them");
    await page.locator(".language-button").click();
    expect(await skipped.textContent()).toBe("6 個點中略過 2 個：位於邊界排除帶內；將「邊界排除」設為 0 即可保留");
    await page.locator(".language-button").click();

    await page.getByRole("slider", { name: "Margin" }).fill("0");
    await page.locator(".grid-panel__generate").click();
    expect(await roiCount(page)).toBe("6 ROIs");
    expect(await skipped.textContent()).toBe("");
    await page.close();
  });

  it("keeps rows and columns within their limits whatever is typed", async () => {
    const page = await openWith(blot(dots, 225, 50));
    await button(page, "📐 Grid").click();
    const rows = page.getByRole("spinbutton", { name: "Rows", exact: true });
    const cols = page.getByRole("spinbutton", { name: "Cols", exact: true });
    for (const [typed, rowCount, colCount] of [
      ["30", "26", "30"],
      ["0", "1", "1"],
      ["-5", "1", "1"],
      ["2.7", "2", "2"],
      ["60", "26", "50"],
    ]) {
      await rows.fill(typed!);
      await cols.fill(typed!);
      expect([await rows.inputValue(), await cols.inputValue()]).toEqual([rowCount, colCount]);
    }
    expect(await page.locator(".grid-panel__generate").textContent()).toBe("Generate Grid (26×50 = 1300 ROIs)");
    await rows.fill("");
    expect(await page.locator(".grid-panel__generate").textContent()).toBe("Generate Grid (1×50 = 50 ROIs)");
    await page.close();
  });
});

describe("templates", () => {
  const dots = gridDots(2, 3, 150, 150, 100);

  it("saves the grid under a trimmed name, outlives a reload and loads back with its labels", async () => {
    const page = await openWith(blot(dots, 225, 50));
    await button(page, "📐 Grid").click();
    await page.getByRole("spinbutton", { name: "Rows", exact: true }).fill("2");
    await page.getByRole("spinbutton", { name: "Cols", exact: true }).fill("3");
    await button(page, "🎯 Set 2 Points").click();
    await clickAt(page, 150, 150);
    await clickAt(page, 350, 250);
    await page.locator(".grid-panel__generate").click();

    const name = page.getByPlaceholder("Template name…");
    const save = button(page, "Save");
    await name.fill("   ");
    expect(await save.isDisabled()).toBe(true);
    await name.press("Enter");
    await name.fill("  plate  ");
    await name.press("Enter");
    expect(await name.inputValue()).toBe("");
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("fernhollow_roi_templates") ?? "null"));
    expect(stored).toEqual([
      {
        name: "plate",
        rois: dots.map((dot, index) => ({
          id: index + 1,
          cx: dot.x,
          cy: dot.y,
          radius: 20,
          type: "sample",
          label: `${"AB"[Math.floor(index / 3)]}${(index % 3) + 1}`,
        })),
        defaultRadius: 20,
        createdAt: expect.any(Number),
      },
    ]);

    await page.reload();
    await prepare(page, blot(dots, 225, 50));
    expect(await page.locator(".roi-count").count()).toBe(0);
    await button(page, "📐 Grid").click();
    await button(page, "💾 Templates").click();
    expect(await page.locator(".grid-panel").count()).toBe(0);
    expect(await page.locator(".template-list__load").textContent()).toBe("plate6 ROIs · r=20.0");
    await page.locator(".template-list__load").click();
    expect(await page.locator(".template-list").count()).toBe(0);
    expect(await page.locator(".grid-panel").count()).toBe(0);
    expect(await roiCount(page)).toBe("6 ROIs");
    expect(await labelColumn(page)).toEqual(["A1", "A2", "A3", "B1", "B2", "B3"]);

    await button(page, "💾 Templates").click();
    await page.getByTitle("Delete template").click();
    expect(await page.locator(".template-list").textContent()).toBe("No saved templates");
    expect(await page.evaluate(() => localStorage.getItem("fernhollow_roi_templates"))).toBe("[]");
    await page.close();
  });

  it("leaves out stored templates it cannot use, says which and why, and loads the others", async () => {
    const roi = { id: 1, cx: 150, cy: 150, radius: 12, type: "sample" };
    const stored = [
      { name: "negative", rois: [{ ...roi, radius: -5 }], defaultRadius: 20, createdAt: 1 },
      { name: "kept", rois: [roi], defaultRadius: 12, createdAt: 2 },
      { name: "crowded", rois: Array.from({ length: 50_000 }, (_, index) => ({ ...roi, id: index + 1 })), defaultRadius: 20, createdAt: 3 },
    ];
    const { page, pageErrors } = await served.openWorkbench();
    await page.evaluate((value) => localStorage.setItem("fernhollow_roi_templates", value), JSON.stringify(stored));
    await page.reload();
    await prepare(page, blot(dots, 225, 50));
    expect(await page.locator(".template-notice").textContent()).toBe(
      '2 saved templates were left out, as they cannot be used: "negative" (a radius that is not a positive number), "crowded" (more than 1,024 ROIs).',
    );
    await page.locator(".language-button").click();
    expect(await page.locator(".template-notice").textContent()).toBe(
      "已略過 2 個無法使用的已保存模板：「negative」（半徑不是正數）、「crowded」（超過 1,024 個 ROI）。",
    );
    await page.locator(".language-button").click();
    await button(page, "💾 Templates").click();
    expect(await page.locator(".template-list__name").allTextContents()).toEqual(["kept"]);
    await page.locator(".template-list__load").click();
    expect(await roiCount(page)).toBe("1 ROIs");
    expect(await page.locator(".error-boundary").count()).toBe(0);
    expect(pageErrors).toEqual([]);
    await page.evaluate(() => localStorage.removeItem("fernhollow_roi_templates"));
    await page.close();
  });

  it("does not list a template the store cannot keep or one of more than 1,024 ROIs, and says so", async () => {
    const page = await openWith(blot(dots, 225, 50));
    const name = page.getByPlaceholder("Template name…");
    const notice = page.locator(".template-notice");
    const listed = async () => {
      await button(page, "💾 Templates").click();
      const names = await page.locator(".template-list__name").allTextContents();
      await button(page, "💾 Templates").click();
      return names;
    };

    // A grid of 26 × 50 = 1,300 ROIs, all inside the image.
    await button(page, "📐 Grid").click();
    await page.getByRole("spinbutton", { name: "Rows", exact: true }).fill("26");
    await page.getByRole("spinbutton", { name: "Cols", exact: true }).fill("50");
    await button(page, "🎯 Set 2 Points").click();
    await clickAt(page, 100, 100);
    await clickAt(page, 500, 300);
    await page.locator(".grid-panel__generate").click();
    expect(await roiCount(page)).toBe("1300 ROIs");
    await name.fill("crowded");
    await name.press("Enter");
    expect(await notice.textContent()).toBe('Template "crowded" was not saved: more than 1,024 ROIs.');
    expect(await name.inputValue()).toBe("crowded");
    expect(await listed()).toEqual([]);

    await button(page, "↺ Reset").click();
    await page.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      };
    });
    await name.fill("plate");
    await button(page, "Save").click();
    expect(await notice.textContent()).toBe('Template "plate" was not saved: the storage is full or unavailable.');
    await page.locator(".language-button").click();
    expect(await notice.textContent()).toBe("模板「plate」未保存：儲存空間已滿或無法使用。");
    await page.locator(".language-button").click();
    expect(await listed()).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem("fernhollow_roi_templates"))).toBeNull();
    await page.close();
  });

  it.each([
    ["text that is not JSON", "{not json", []],
    ["a JSON object", JSON.stringify({ name: "plate", rois: [], defaultRadius: 20, createdAt: 1 }), []],
    [
      "a list with malformed records",
      JSON.stringify([{ name: "broken" }, { name: "kept", rois: [], defaultRadius: 12.5, createdAt: 1 }, 7, { name: "   ", rois: [] }]),
      ["kept0 ROIs · r=12.5"],
    ],
  ])("lists only the usable templates of a store holding %s", async (_, stored, rows) => {
    const { page } = await served.openWorkbench();
    await page.evaluate((value) => localStorage.setItem("fernhollow_roi_templates", value), stored);
    await page.reload();
    await prepare(page, blot(dots, 225, 50));
    await button(page, "💾 Templates").click();
    expect(await page.locator(".template-list__load").allTextContents()).toEqual(rows);
    expect(await page.locator(".template-list--empty").count()).toBe(rows.length === 0 ? 1 : 0);
    // The panel still saves, next to what was usable.
    await page.getByPlaceholder("Template name…").fill("new");
    await button(page, "Save").click();
    expect(await page.locator(".template-list__name").allTextContents()).toEqual([...rows.map(() => "kept"), "new"]);
    await page.evaluate(() => localStorage.removeItem("fernhollow_roi_templates"));
    await page.close();
  });
});
