import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { servedBuild } from "./support/servedBuild";

const served = servedBuild();

async function themeOf(page: Page) {
  const button = page.locator(".theme-button");
  return {
    attribute: await page.evaluate(() => document.documentElement.getAttribute("data-theme")),
    stored: await page.evaluate(() => localStorage.getItem("maculon-theme")),
    pressed: await button.getAttribute("aria-pressed"),
    label: await button.getAttribute("aria-label"),
    title: await button.getAttribute("title"),
    text: await button.innerText(),
    background: await page.evaluate(() => getComputedStyle(document.body).backgroundColor),
  };
}

const LIGHT = {
  attribute: "light",
  stored: "light",
  pressed: "false",
  label: "切換至深色主題",
  title: "切換至深色主題",
  text: "☾\n亮色",
  background: "rgb(243, 234, 211)",
};
const DARK = {
  attribute: "dark",
  stored: "dark",
  pressed: "true",
  label: "切換至亮色主題",
  title: "切換至亮色主題",
  text: "☼\n深色",
  background: "rgb(6, 10, 18)",
};

describe("the theme", () => {
  it("starts light, survives a reload once dark, and is stored as light after two toggles", async () => {
    const { page } = await served.openWorkbench();
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    expect(await themeOf(page)).toEqual(LIGHT);

    await page.locator(".theme-button").click();
    expect(await themeOf(page)).toEqual(DARK);
    await page.reload();
    expect(await themeOf(page)).toEqual(DARK);

    await page.locator(".theme-button").click();
    expect(await themeOf(page)).toEqual(LIGHT);
    await page.reload();
    expect(await themeOf(page)).toEqual(LIGHT);
    await page.close();
  });

  it.each([
    ["dark", "dark"],
    ["Dark", "light"],
    ["light", "light"],
    [" dark", "light"],
    ['"dark"', "light"],
  ])("a stored value %s starts the %s theme", async (stored, expected) => {
    const { page } = await served.openWorkbench();
    await page.evaluate((value) => localStorage.setItem("maculon-theme", value), stored);
    await page.reload();
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-theme"))).toBe(expected);
    expect(await page.evaluate(() => localStorage.getItem("maculon-theme"))).toBe(expected);
    await page.close();
  });

  it("names the current theme in English too", async () => {
    const { page } = await served.openWorkbench();
    await page.evaluate(() => localStorage.setItem("maculon-theme", "dark"));
    await page.reload();
    await page.locator(".language-button").click();
    const button = page.locator(".theme-button");
    expect([await button.innerText(), await button.getAttribute("aria-label")]).toEqual(["☼\nDark", "Switch to light theme"]);
    await button.click();
    expect([await button.innerText(), await button.getAttribute("aria-label")]).toEqual(["☾\nLight", "Switch to dark theme"]);
    await page.close();
  });

  it("starts light and still toggles when the store cannot be used", async () => {
    const page = await served.browser.context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.addInitScript(() => {
      Object.defineProperty(window, "localStorage", {
        get() {
          throw new DOMException("storage is disabled", "SecurityError");
        },
      });
    });
    await page.goto(served.server.url);
    const attribute = () => page.evaluate(() => document.documentElement.getAttribute("data-theme"));
    expect(await attribute()).toBe("light");
    await page.locator(".theme-button").click();
    expect(await attribute()).toBe("dark");
    expect(await page.locator(".theme-button").getAttribute("aria-pressed")).toBe("true");
    expect(errors).toEqual([]);
    await page.close();
  });
});
