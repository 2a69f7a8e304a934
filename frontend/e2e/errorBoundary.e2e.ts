import { describe, expect, it } from "vitest";
import { rgbPng } from "./support/images.js";
import { servedBuild } from "./support/servedBuild";
import { engineStatus, waitForEngineStatus } from "./support/workbenchPage";
import { clickAt, layerPixel, loadByDrop } from "./support/workspacePage";

const served = servedBuild();

declare global {
  interface Window {
    failWorkspaceDrawing: boolean;
    failCircles: boolean;
  }
}

describe("the error boundary", () => {
  it("replaces workspace content that fails to draw with the error card until retry draws it again", async () => {
    const page = await served.browser.context.newPage();
    // While armed, creating the drop zone area's element fails, as a view that throws while drawing would.
    await page.addInitScript(() => {
      window.failWorkspaceDrawing = true;
      const setAttribute = Element.prototype.setAttribute;
      Element.prototype.setAttribute = function (name: string, value: string) {
        if (window.failWorkspaceDrawing && name === "class" && value.split(" ").includes("upload-area")) {
          throw new Error("drawing failed");
        }
        setAttribute.call(this, name, value);
      };
    });
    await page.goto(served.server.url);

    const card = page.locator(".workspace > .tool-container.error-boundary.tone-error");
    const readCard = async () => ({
      icon: await card.locator(".error-boundary__icon").textContent(),
      title: await card.locator(".error-boundary__title").textContent(),
      desc: await card.locator(".error-boundary__desc").textContent(),
      retry: await card.locator("button.tool-btn-accent").textContent(),
    });
    expect(await readCard()).toEqual({
      icon: "⚠️",
      title: "工具發生錯誤",
      desc: "計算過程中遇到非預期的問題。請重新整理頁面或嘗試不同的輸入資料。",
      retry: "重試",
    });
    expect(await page.locator(".upload-area").count()).toBe(0);

    // The frame around the card stays usable.
    await page.locator(".language-button").click();
    expect(await readCard()).toEqual({
      icon: "⚠️",
      title: "Tool Error",
      desc: "An unexpected error occurred during calculation. Please refresh the page or try different input data.",
      retry: "Retry",
    });
    await waitForEngineStatus(page, "ready");

    // Retrying while drawing still fails shows the card again.
    await card.locator("button").click();
    expect(await card.count()).toBe(1);

    await page.evaluate(() => (window.failWorkspaceDrawing = false));
    await card.locator("button").click();
    expect(await card.count()).toBe(0);
    expect(await page.locator(".upload-area .drop-zone__title").textContent()).toBe("Drop image here or click to upload");
    // The workspace's own state survived: the engine loaded during the failure is still there.
    expect(await engineStatus(page)).toBe("ready");
    await page.close();
  });

  it("brings back the image and its ROIs on retry after the canvas failed to draw them", async () => {
    const page = await served.browser.context.newPage();
    // While armed, drawing a circle fails, as drawing an ROI that cannot be drawn would.
    await page.addInitScript(() => {
      window.failCircles = false;
      const arc = CanvasRenderingContext2D.prototype.arc;
      CanvasRenderingContext2D.prototype.arc = function (...args: Parameters<typeof arc>) {
        if (window.failCircles) throw new DOMException("drawing failed", "IndexSizeError");
        arc.apply(this, args);
      };
    });
    await page.goto(served.server.url);
    await page.locator(".language-button").click();
    const grey: [number, number, number] = [120, 130, 140];
    await loadByDrop(page, { name: "plate.png", mimeType: "image/png", buffer: rgbPng(300, 200, () => grey) }, { width: 300, height: 200 });
    const add = page.getByRole("button", { name: "➕ Add ROI", exact: true });
    await add.click();
    await clickAt(page, 100, 100);
    await page.evaluate(() => (window.failCircles = true));
    await clickAt(page, 200, 100);

    const card = page.locator(".workspace > .tool-container.error-boundary");
    expect(await card.count()).toBe(1);
    await page.evaluate(() => (window.failCircles = false));
    await card.getByRole("button", { name: "Retry" }).click();
    expect(await card.count()).toBe(0);
    expect(await page.locator(".roi-count").textContent()).toBe("2 ROIs");
    expect(await layerPixel(page, 20, 20)).toEqual([...grey, 255]);
    expect(await page.locator(".results-table tbody tr").count()).toBe(2);
    await page.close();
  });
});
