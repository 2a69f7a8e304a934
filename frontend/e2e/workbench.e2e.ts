import { describe, expect, it } from "vitest";
import { startHostServer } from "./support/hostServer.js";
import { servedBuild } from "./support/servedBuild";
import { allViolations, engineStatus, waitForEngineStatus } from "./support/workbenchPage";

const served = servedBuild();

const FRAME_TEXTS = {
  "zh-TW": {
    caption: "分析工作台",
    subtitle: "在本機完成 dot blot 影像偵測、ROI 量化與結果匯出。",
    engine: "本機 WebAssembly 引擎",
    engineHint: "偵測與量化均在裝置上執行。",
    privacy: "影像與量化結果留在這台電腦",
    language: "English",
    theme: "亮色",
    themeSwitch: "切換至深色主題",
    upload: "拖曳影像至此或點擊上傳",
  },
  en: {
    caption: "Analysis workspace",
    subtitle: "Detect dots, quantify ROIs, and export results locally on your computer.",
    engine: "Local WebAssembly engine",
    engineHint: "Detection and quantification run on this device.",
    privacy: "Images and quantitative results stay on this computer",
    language: "繁體中文",
    theme: "Light",
    themeSwitch: "Switch to dark theme",
    upload: "Drop image here or click to upload",
  },
};

describe("the workbench in the browser", () => {
  it("serves a document with the host's policy, one module script and a root element only", async () => {
    const response = await fetch(served.server.url);
    expect(response.headers.get("content-security-policy")).toBe(served.server.policy);
    expect(served.server.policy).toMatch(
      /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-[A-Za-z0-9+/]{43}='; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self' \S+ \S+ \S+; font-src 'self'$/,
    );
    const html = await response.text();
    expect(html).toMatch(/<html lang="zh-Hant">/);
    expect(html).toMatch(/<meta name="viewport" content="width=device-width, initial-scale=1.0"/);
    expect(html).toMatch(/<meta name="theme-color" content="#f3ead3"/);
    expect(html).toMatch(/<title>Maculon<\/title>/);
    expect(html.match(/<script[^>]*>/g)).toEqual([expect.stringMatching(/type="module".*src="\.\/assets\/index-.{8}\.js"/)]);
    expect(html).toMatch(/<link rel="stylesheet"[^>]*href="\.\/assets\/index-.{8}\.css">/);
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
  });

  it("draws the frame in Traditional Chinese, switches every text to English and back", async () => {
    const { page } = await served.openWorkbench();
    expect(await page.locator(".app-root > .app-shell.app-shell--workbench > .app-header + .workbench-main + .app-footer").count()).toBe(1);
    expect(await page.locator(".workbench-main > .workbench-intro + .workspace").count()).toBe(1);

    const readFrame = async () => ({
      caption: await page.locator(".brand-caption").textContent(),
      subtitle: await page.locator(".workbench-intro p").textContent(),
      engine: await page.locator(".engine-note strong").textContent(),
      engineHint: await page.locator(".engine-note__hint").textContent(),
      privacy: await page.locator(".app-footer").textContent(),
      language: await page.locator(".language-button").textContent(),
      theme: await page.locator(".theme-button span:not([aria-hidden])").textContent(),
      themeSwitch: await page.locator(".theme-button").getAttribute("aria-label"),
      upload: await page.locator(".upload-area .drop-zone").getAttribute("aria-label"),
    });
    const fixedTexts = async () => ({
      mark: await page.locator(".brand-mark[aria-hidden=true]").textContent(),
      brand: await page.locator(".brand-name").textContent(),
      kicker: await page.locator(".section-kicker").textContent(),
      title: await page.locator(".workbench-intro h1").textContent(),
      documentLanguage: await page.evaluate(() => document.documentElement.lang),
    });
    const fixed = { mark: "◌", brand: "Maculon", kicker: "LOCAL-FIRST TOOL", title: "Maculon", documentLanguage: "zh-Hant" };

    expect(await readFrame()).toEqual(FRAME_TEXTS["zh-TW"]);
    expect(await fixedTexts()).toEqual(fixed);
    await page.locator(".language-button").click();
    expect(await readFrame()).toEqual(FRAME_TEXTS.en);
    expect(await fixedTexts()).toEqual(fixed);
    await page.locator(".language-button").click();
    expect(await readFrame()).toEqual(FRAME_TEXTS["zh-TW"]);
    await page.close();
  });

  it("loads the engine to ready under the policy without a single violation", async () => {
    const workbench = await served.openWorkbench();
    await waitForEngineStatus(workbench.page, "ready");
    expect(await allViolations(workbench)).toEqual([]);
    expect(workbench.pageErrors).toEqual([]);
    await workbench.page.close();
  });

  it("answers unknown paths with the page document and its policy", async () => {
    const [document, deepLink] = await Promise.all([fetch(served.server.url), fetch(new URL("deep/link", served.server.url))]);
    expect(deepLink.headers.get("content-type")).toBe("text/html");
    expect(deepLink.headers.get("content-security-policy")).toBe(served.server.policy);
    expect(await deepLink.text()).toBe(await document.text());
  });

  it("stacks the introduction in a narrow window and stops motion when asked to", async () => {
    const { page } = await served.openWorkbench();
    const introDirection = () => page.locator(".workbench-intro").evaluate((intro) => getComputedStyle(intro).flexDirection);
    expect(await introDirection()).toBe("row");
    await page.setViewportSize({ width: 760, height: 900 });
    expect(await introDirection()).toBe("column");
    const transition = () => page.locator(".theme-button").evaluate((button) => getComputedStyle(button).transitionDuration);
    expect(await transition()).toBe("0.15s, 0.15s");
    await page.emulateMedia({ reducedMotion: "reduce" });
    expect(parseFloat(await transition())).toBeLessThan(0.001);
    await page.close();
  });
});

describe("an engine module that cannot be had", () => {
  it.each([
    ["is missing", async (url: string) => {
      const { page, ...rest } = await served.openWorkbench("about:blank");
      await page.route(/maculon-engine-.{8}\.wasm$/, (route) => route.fulfill({ status: 404, body: "" }));
      await page.goto(url);
      return { page, ...rest };
    }],
    ["may not be compiled under the policy", async () => {
      const strictServer = await startHostServer({ allowEngineCompilation: false });
      const workbench = await served.openWorkbench(strictServer.url);
      workbench.page.once("close", () => void strictServer.close());
      return workbench;
    }],
  ])("leaves the engine status at error when it %s, and the page usable", async (_, open) => {
    const { page } = await open(served.server.url);
    await waitForEngineStatus(page, "error");
    await page.locator(".language-button").click();
    expect(await page.locator(".drop-zone__title").textContent()).toBe("Drop image here or click to upload");
    expect(await engineStatus(page)).toBe("error");
    await page.close();
  });
});
