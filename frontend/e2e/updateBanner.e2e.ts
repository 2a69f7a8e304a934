// The update check and banner in headless Chromium, with a stand-in for the desktop host's bridge that
// answers the update and process commands as a test script tells it.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { servedBuild } from "./support/servedBuild";

const served = servedBuild();

declare global {
  interface Window {
    hostCalls: { command: string; args: unknown }[];
    /** Settles the pending call of `command`: with `result`, or failing with `error`. */
    settleHostCall: (command: string, outcome: { result?: unknown; error?: string }) => void;
  }
}

const UPDATE = { rid: 7, currentVersion: "0.2.0", version: "0.3.0", rawJson: { version: "0.3.0" } };

/** Opens the page with a fake host whose calls stay pending until the test settles them. */
async function openWithHost(page: Page) {
  await page.addInitScript(() => {
    const pending = new Map<string, { resolve: (value: unknown) => void; reject: (error: string) => void }>();
    window.hostCalls = [];
    window.settleHostCall = (command, { result, error }) => {
      const call = pending.get(command);
      pending.delete(command);
      if (error === undefined) call?.resolve(result ?? null);
      else call?.reject(error);
    };
    class Channel {
      constructor(public onmessage: (message: unknown) => void = () => {}) {}
      toJSON() {
        return { __channel: 1 };
      }
    }
    Object.defineProperty(window, "maculonHost", {
      value: {
        Channel,
        invoke: (command: string, args: unknown) => {
          window.hostCalls.push({ command, args: JSON.parse(JSON.stringify(args ?? null)) });
          return new Promise((resolve, reject) => pending.set(command, { resolve, reject }));
        },
      },
    });
  });
  await page.goto(served.server.url);
  await page.locator(".app-root").waitFor();
}

const status = (page: Page) => page.locator(".app-root").getAttribute("data-update-check");
const settle = (page: Page, command: string, outcome: { result?: unknown; error?: string }) =>
  page.evaluate(([c, o]) => window.settleHostCall(c, o), [command, outcome] as const);
/** The update commands the page called, in order (it also asks the host for an analysis file at start). */
const calls = (page: Page) =>
  page.evaluate(() => window.hostCalls.map((call) => call.command).filter((command) => command.startsWith("plugin:")));

async function readBanner(page: Page) {
  const banner = page.locator(".app-root > .update-banner");
  const button = banner.locator("button.tool-btn-secondary");
  return {
    role: await banner.getAttribute("role"),
    live: await banner.getAttribute("aria-live"),
    headline: await banner.locator("strong").textContent(),
    version: await banner.locator(".update-banner__version").textContent(),
    button: await button.textContent(),
    disabled: await button.isDisabled(),
    busy: await button.getAttribute("aria-busy"),
  };
}

describe("the update check", () => {
  it("checks once, shows the banner for a newer release and follows the language", async () => {
    const page = await served.browser.context.newPage();
    await openWithHost(page);
    expect(await status(page)).toBe("idle");
    expect(await calls(page)).toEqual(["plugin:updater|check"]);
    expect(await page.evaluate(() => window.hostCalls[0]?.args)).toEqual({});

    await settle(page, "plugin:updater|check", { result: UPDATE });
    await page.locator(".update-banner").waitFor();
    expect(await status(page)).toBe("available");
    expect(await readBanner(page)).toEqual({
      role: "status",
      live: "polite",
      headline: "有新的 Maculon 版本",
      version: "版本 0.3.0",
      button: "安裝並重啟",
      disabled: false,
      busy: "false",
    });
    // The banner comes first in the root, above the workbench.
    expect(await page.evaluate(() => [...document.querySelector(".app-root")!.children].map((e) => e.className))).toEqual(
      ["update-banner", "app-shell app-shell--workbench"],
    );

    await page.locator(".language-button").click();
    expect(await readBanner(page)).toMatchObject({
      headline: "A new Maculon version is available",
      version: "Version 0.3.0",
      button: "Install and restart",
    });
    expect(await calls(page)).toEqual(["plugin:updater|check"]);
    await page.close();
  });

  it.each([
    ["null", "none", { result: null }],
    ["an error", "error", { error: "no network" }],
  ])("an answer of %s gives %s and no banner", async (_, expected, outcome) => {
    const page = await served.browser.context.newPage();
    await openWithHost(page);
    await settle(page, "plugin:updater|check", outcome);
    await page.locator(`.app-root[data-update-check="${expected}"]`).waitFor();
    expect(await page.locator(".update-banner").count()).toBe(0);
    await page.close();
  });

  it("without a desktop host ends in error with no banner, and the workbench works", async () => {
    const page = await served.browser.context.newPage();
    await page.goto(served.server.url);
    await page.locator('.app-root[data-update-check="error"]').waitFor();
    expect(await page.locator(".update-banner").count()).toBe(0);
    await page.locator(".theme-button").click();
    expect(await page.evaluate(() => document.documentElement.dataset["theme"])).toBe("dark");
    await page.close();
  });
});

describe("the install", () => {
  it("is busy while it runs, starts once, restarts after it, and can be pressed again after a failure", async () => {
    const page = await served.browser.context.newPage();
    await openWithHost(page);
    await settle(page, "plugin:updater|check", { result: UPDATE });
    const button = page.locator(".update-banner button");

    await button.click();
    expect(await status(page)).toBe("installing");
    expect(await readBanner(page)).toMatchObject({ button: "安裝中…", disabled: true, busy: "true" });
    await button.click({ force: true }); // a second press while busy starts nothing
    expect(await calls(page)).toEqual(["plugin:updater|check", "plugin:updater|download_and_install"]);
    expect(await page.evaluate(() => window.hostCalls.find((call) => call.command === "plugin:updater|download_and_install")?.args)).toEqual({
      rid: 7,
      onEvent: { __channel: 1 },
    });

    await settle(page, "plugin:updater|download_and_install", { error: "the signature was made with another key" });
    await page.locator('.app-root[data-update-check="error"]').waitFor();
    expect(await readBanner(page)).toMatchObject({ version: "版本 0.3.0", button: "安裝並重啟", disabled: false });

    await button.click();
    expect(await status(page)).toBe("installing");
    await settle(page, "plugin:updater|download_and_install", { result: null });
    await expect.poll(() => calls(page)).toEqual([
      "plugin:updater|check",
      "plugin:updater|download_and_install",
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    expect(await status(page)).toBe("installing");

    await settle(page, "plugin:process|restart", { error: "cannot restart" });
    await page.locator('.app-root[data-update-check="error"]').waitFor();
    expect(await button.isDisabled()).toBe(false);
    await page.close();
  });

  it("stacks the banner in a narrow window", async () => {
    const page = await served.browser.context.newPage();
    await page.setViewportSize({ width: 700, height: 900 });
    await openWithHost(page);
    await settle(page, "plugin:updater|check", { result: UPDATE });
    const banner = page.locator(".update-banner");
    await banner.waitFor();
    expect(await banner.evaluate((element) => getComputedStyle(element).flexDirection)).toBe("column");
    await page.setViewportSize({ width: 1200, height: 900 });
    expect(await banner.evaluate((element) => getComputedStyle(element).flexDirection)).toBe("row");
    await page.close();
  });
});
