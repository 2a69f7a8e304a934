// What the page prepares out of sight after start: the text styles laid out ahead are the ones the
// workspace and batch mode show (none they show is missing, or their first layout would wait for the
// fonts, and none is laid out for nothing), and the rehearsed results column is drawn and gone before
// anyone can see it, and waits while an image loads.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { blotPng, whiteBitmapPng } from "./support/images.js";
import { servedBuild } from "./support/servedBuild";
import { waitForEngineStatus } from "./support/workbenchPage";
import { imageLayer, loadByDrop, overlay } from "./support/workspacePage";

const served = servedBuild();

const DOTS = Array.from({ length: 12 }, (_, index) => ({ x: 80 + 80 * (index % 6), y: 120 + 160 * Math.floor(index / 6) }));

declare global {
  interface Window {
    styleName(element: Element): string;
    warmedStyles: Set<string>;
    rehearsal: { added: number; leftAtTaskEnd: number; addedBeforeDrop: number; whileLoading: number };
  }
}

describe("the text styles laid out at start", () => {
  it("are those the workspace shows with an image and its detected dots, and batch mode with its images", async () => {
    const { page } = await served.openWorkbench();
    // Each line is named as it is laid out; the lines go once all are done.
    await page.addInitScript(() => {
      window.styleName = (element) => {
        const style = getComputedStyle(element);
        const family = style.fontFamily === getComputedStyle(document.body).fontFamily ? "sans" : style.fontFamily.includes("monospace") ? "mono" : style.fontFamily;
        const numerals = style.fontVariantNumeric === "normal" ? "" : ` ${style.fontVariantNumeric}`;
        return `${family} ${style.fontWeight} ${style.fontSize}${numerals}`;
      };
      window.warmedStyles = new Set();
      new MutationObserver((changes) => {
        for (const change of changes) {
          if (!(change.target instanceof Element) || !change.target.classList.contains("text-style-warm-up")) continue;
          for (const line of change.addedNodes) window.warmedStyles.add(window.styleName(line as Element));
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.reload();
    await waitForEngineStatus(page, "ready");
    await page.waitForFunction(() => window.warmedStyles.size > 0 && document.querySelector(".text-style-warm-up") === null);

    const blot = { name: "blot.png", mimeType: "image/png", buffer: blotPng(600, 400, DOTS) };
    await loadByDrop(page, blot);
    await page.locator(".toolbar button", { hasText: "🔍" }).click();
    await page.locator(".results-table tbody tr").first().waitFor();
    const shownIn = (region: string) =>
      page.evaluate((region) => {
        const names = new Set<string>();
        const texts = document.createTreeWalker(document.querySelector(region) as Node, NodeFilter.SHOW_TEXT);
        for (let text = texts.nextNode(); text !== null; text = texts.nextNode()) {
          const parent = text.parentElement;
          if ((text.textContent ?? "").trim() !== "" && parent !== null && parent.getClientRects().length > 0) names.add(window.styleName(parent));
        }
        // Fields show their values and placeholders in their own style.
        for (const field of document.querySelectorAll(`${region} input:not([type=range], [type=checkbox], [type=file]), ${region} select`)) {
          if (field.getClientRects().length > 0) names.add(window.styleName(field));
        }
        return [...names];
      }, region);
    const inWorkspace = await shownIn(".workspace");

    // Batch mode with the detected dots as its layout, once an image is chosen and measured.
    await page.locator(".toolbar button", { hasText: "📦" }).click();
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator(".batch-intake button").click()]);
    await chooser.setFiles(blot);
    await page.locator('.batch-tile__state[data-status="done"]').waitFor();
    const inBatchMode = await shownIn(".batch-mode");

    expect([...new Set([...inWorkspace, ...inBatchMode])].sort()).toEqual(await page.evaluate(() => [...window.warmedStyles].sort()));
    await page.close();
  });

  it("include a results column drawn and removed within single tasks, leaving nothing behind", async () => {
    const { page } = await served.openWorkbench();
    await recordResultsTables(page);
    await page.reload();
    await waitForEngineStatus(page, "ready");
    await page.waitForFunction(() => window.rehearsal.added >= 2);
    await page.waitForTimeout(500);
    expect(await page.evaluate(() => window.rehearsal)).toMatchObject({ leftAtTaskEnd: 0 });
    expect(await page.evaluate(() => document.querySelectorAll("[aria-hidden=true] .results-column, [id^=rehearsal-]").length)).toBe(0);
    await page.close();
  });

  it("wait while an image dropped at start loads, and come after it", async () => {
    const { page } = await served.openWorkbench();
    await recordResultsTables(page);
    // A picture of 40 megapixels, dropped as soon as there is somewhere to drop it: it takes longer to
    // decode and fit than the warm-up.
    await page.addInitScript((base64) => {
      const drop = () => {
        const zone = document.querySelector(".drop-zone");
        if (zone === null) return requestAnimationFrame(drop);
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(base64), (character) => character.charCodeAt(0))], "large.png", { type: "image/png" }));
        for (const type of ["dragenter", "dragover", "drop"]) zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      };
      requestAnimationFrame(drop);
    }, whiteBitmapPng(8000, 5000).toString("base64"));
    await page.reload();
    await overlay(page).waitFor();
    await page.waitForFunction(() => window.rehearsal.added >= 2);
    const seen = await page.evaluate(() => window.rehearsal);
    expect(seen.addedBeforeDrop).toBeLessThan(2);
    expect(seen).toMatchObject({ whileLoading: 0, leftAtTaskEnd: 0 });
    expect(await imageLayer(page).getAttribute("width")).not.toBe("0");
    await page.close();
  });
});

/**
 * Records, per task, the results tables added and still there when the task ends; and those added after a
 * file was dropped and before its image was drawn.
 */
async function recordResultsTables(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const seen = { added: 0, leftAtTaskEnd: 0, addedBeforeDrop: 0, whileLoading: 0 };
    window.rehearsal = seen;
    let dropped = false;
    document.addEventListener("drop", () => ((dropped = true), (seen.addedBeforeDrop = seen.added)), { capture: true });
    const imageDrawn = () => (document.querySelector<HTMLCanvasElement>(".image-canvas__image")?.width ?? 0) > 0;
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (!(node instanceof Element) || node.querySelector(".results-table") === null) continue;
          seen.added++;
          if (dropped && !imageDrawn()) seen.whileLoading++;
        }
      }
      if (document.querySelector(".results-table") !== null) seen.leftAtTaskEnd++;
    }).observe(document, { childList: true, subtree: true });
  });
}
