// The results column as a user meets it: a generated blot, ROIs placed on its dots, the table
// following a drag, the settings, the technical columns, Copy APA and Download CSV.
//
// Placing ROIs uses Add ROI on the canvas; the grid (and with it the Label column) arrives with the
// placement workflows. Quantification mode and background method have no buttons yet either: they
// are switched through the test-only seam of results/settingsTestSeam.ts.
import { readFile } from "node:fs/promises";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { SeamSettings } from "../results/settingsTestSeam";
import { launchBrowser } from "./support/browser.js";
import { startHostServer } from "./support/hostServer.js";
import { rgbPng } from "./support/images";
import { openWorkbench, waitForEngineStatus } from "./support/workbenchPage";
import { clickAt, colourNear, loadByDrop, pointAt, type Colour } from "./support/workspacePage";

let server: Awaited<ReturnType<typeof startHostServer>>;
let browser: Awaited<ReturnType<typeof launchBrowser>>;
let page: Page;

beforeAll(async () => {
  server = await startHostServer();
  browser = await launchBrowser();
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const MEMBRANE = 225;
/**
 * Grey dots of radius 30 on the membrane: three dark ones and one saturated light one. An ROI of
 * radius 20 on a dot lies wholly inside it, wherever within a pixel its centre falls, and the
 * median of its ring (out to radius 40) is the membrane.
 */
const DOTS = [
  { x: 80, y: 100, level: 40 },
  { x: 180, y: 100, level: 90 },
  { x: 280, y: 100, level: 140 },
  { x: 380, y: 100, level: 255 },
];
const DOT_RADIUS = 30;
const ROI_RADIUS = 20;
const SELECTED: Colour = [0xd7, 0xbc, 0x90];

const blot = rgbPng(480, 220, (x, y) => {
  const dot = DOTS.find((d) => (x - d.x) ** 2 + (y - d.y) ** 2 <= DOT_RADIUS ** 2);
  const level = dot?.level ?? MEMBRANE;
  return [level, level, level];
});

async function openWithBlot(): Promise<void> {
  ({ page } = await openWorkbench(browser.context, server.url));
  await page.addInitScript(() => (window.maculonTestSeam = {}));
  await page.reload();
  await page.locator(".language-button").click();
  await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blot }, { width: 480, height: 220 });
}

const button = (name: string) => page.getByRole("button", { name, exact: true });

async function addRoisOnDots(): Promise<void> {
  await button("➕ Add ROI").click();
  for (const dot of DOTS) await clickAt(page, dot.x, dot.y);
  await button("➕ Add ROI").click();
}

const changeSettings = (settings: SeamSettings) =>
  page.evaluate((settings) => window.maculonTestSeam?.changeSettings?.(settings), settings);

interface TableView {
  headers: string[][];
  rows: Array<{ name: string; cells: string[] }>;
}

/** Header texts (without their hint badges) and body cells, as shown. */
function readTable(): Promise<TableView> {
  return page.locator(".results-table").evaluate((table) => ({
    headers: [...table.querySelectorAll("thead tr")].map((row) =>
      [...row.children].map((cell) => cell.firstChild?.textContent ?? ""),
    ),
    rows: [...table.querySelectorAll("tbody tr")].map((row) => ({
      name: row.getAttribute("aria-label") ?? "",
      cells: [...row.children].map((cell) => (cell as HTMLElement).innerText),
    })),
  }));
}

const rowCell = async (row: number, column: number) => (await readTable()).rows[row]?.cells[column];
const nextFrames = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

describe("the results column", () => {
  beforeEach(async () => {
    await openWithBlot();
    return () => page.close();
  });

  it("shows the empty panel for an image without ROIs, then the table of the placed ROIs", async () => {
    const column = page.locator(".results-column");
    expect(await column.innerText()).toBe("No image loaded");
    const panel = await column.locator(".results-empty").evaluate((element) => {
      const style = getComputedStyle(element);
      return { height: element.getBoundingClientRect().height, border: style.borderTopStyle, align: style.textAlign };
    });
    expect(panel.height).toBeGreaterThanOrEqual(150);
    expect(panel).toMatchObject({ border: "dashed", align: "center" });

    await addRoisOnDots();
    const { headers, rows } = await readTable();
    expect(headers).toEqual([["#", "Signal", "Relative %", "⚠️", "RawIntDen"]]);
    expect(rows.map((row) => [row.name, ...row.cells.slice(0, 4)])).toEqual([
      ["Sample ROI 1", "1", "185", "100%", ""],
      ["Sample ROI 2", "2", "135", "72.97%", ""],
      ["Sample ROI 3", "3", "85", "45.95%", ""],
      ["Sample ROI 4", "4", "0", "0%", "⚠️"],
    ]);
    // Every ROI covers the same number of pixels, all at its dot's level.
    const pixelCounts = rows.map((row, index) => Number(row.cells[4]) / DOTS[index]!.level);
    expect(new Set(pixelCounts).size).toBe(1);
    expect(Number.isInteger(pixelCounts[0]) && Math.abs(pixelCounts[0]! - Math.PI * ROI_RADIUS ** 2) < 10).toBe(true);
    expect(await page.locator(".saturation-mark").getAttribute("title")).toBe("100% saturated");
    expect(await page.locator(".saturation-mark").evaluate((mark) => getComputedStyle(mark).cursor)).toBe("help");
    expect(await page.locator(".results-diagnostics").innerText()).toBe(
      "Signal is the positive background-corrected value; Relative % is relative to the strongest signal in this batch, not a standard-curve concentration. Highest-signal ROIs: #1, #2, #3. If they align with visible dark or light dots, treat them as true signal; otherwise check ROI placement, debris, or grid anchoring.",
    );
    expect(await page.locator(".results-definitions").innerText()).toMatch(/^Signal：This is the positive .*\n+Relative %：This is the percentage /);
  });

  it("follows a drag live, keeps the numbers of the final position and goes back with Undo", async () => {
    await addRoisOnDots();
    const before = await rowCell(0, 1);
    const start = await pointAt(page, 80, 100);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    const duringDrag: string[] = [];
    // From 12 pixels on, the ROI reaches past its dot's edge.
    for (let offset = 12; offset <= 52; offset += 8) {
      await page.mouse.move(start.x + offset, start.y);
      await nextFrames();
      duringDrag.push((await rowCell(0, 1)) ?? "");
    }
    // Sliding off its dot, the ROI's signal falls with every step.
    expect(before).toBe("185");
    const values = duringDrag.map(Number);
    expect(values.every((value, step) => value < (step === 0 ? 185 : (values[step - 1] as number)))).toBe(true);
    await page.mouse.up();
    await nextFrames();
    expect(await rowCell(0, 1)).toBe(duringDrag.at(-1));
    await button("↩ Undo").click();
    expect(await rowCell(0, 1)).toBe(before);
  });

  it("selects an ROI from its row by click, Enter or Space, without scrolling", async () => {
    await addRoisOnDots();
    const selected = (dot: (typeof DOTS)[number]) => colourNear(page, dot.x + ROI_RADIUS, dot.y, SELECTED);
    expect(await selected(DOTS[3]!)).toBe(true);
    const rows = page.locator(".results-table tbody tr");
    await rows.nth(1).click();
    expect([await selected(DOTS[1]!), await selected(DOTS[3]!)]).toEqual([true, false]);

    await rows.nth(2).focus();
    await page.keyboard.press("Enter");
    expect(await selected(DOTS[2]!)).toBe(true);

    const scrollPositions = () =>
      page.evaluate(() => [document.scrollingElement?.scrollTop, document.querySelector(".results-column")?.scrollTop]);
    expect(await page.evaluate(() => document.scrollingElement!.scrollHeight > innerHeight)).toBe(true);
    await rows.nth(0).focus();
    const beforeSpace = await scrollPositions();
    await page.keyboard.press(" ");
    await nextFrames();
    expect(await scrollPositions()).toEqual(beforeSpace);
    expect(await selected(DOTS[0]!)).toBe(true);
    expect(await rows.evaluateAll((all) => all.map((row) => row.getAttribute("tabindex")))).toEqual(["0", "0", "0", "0"]);
  });

  it("marks an ROI toggled to standard and leaves it out of the top list", async () => {
    await addRoisOnDots();
    const centre = await pointAt(page, DOTS[0]!.x, DOTS[0]!.y);
    await page.mouse.dblclick(centre.x, centre.y);
    const { rows } = await readTable();
    expect(rows[0]).toMatchObject({ name: "Standard ROI 1", cells: expect.arrayContaining(["1 ★"]) });
    const colours = await page.locator(".results-table tbody tr td:first-child").evaluateAll((cells) => cells.map((cell) => getComputedStyle(cell).color));
    expect(colours[0]).not.toBe(colours[1]);
    expect(await page.locator(".results-diagnostics").innerText()).toContain("Highest-signal ROIs: #2, #3, #4.");
  });

  it("expands the technical columns and adds OD and the rolling-ball background", async () => {
    await addRoisOnDots();
    const toggle = button("Show technical columns");
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    expect(await toggle.getAttribute("aria-controls")).toBe("maculon-technical-columns");
    await toggle.click();
    expect(await button("Hide technical columns").getAttribute("aria-expanded")).toBe("true");
    let table = await readTable();
    expect(table.headers).toEqual([
      ["#", "Signal", "Relative %", "⚠️", "RawIntDen", "Technical columns"],
      ["", "Mean", "Bg", "IntDen", "CTCF"],
    ]);
    expect(await page.locator("#maculon-technical-columns").getAttribute("colspan")).toBe("4");
    expect(await page.locator(".results-table thead tr:nth-child(2) td").getAttribute("colspan")).toBe("5");
    const raw = Number(table.rows[0]?.cells[4]);
    expect(table.rows[0]?.cells.slice(5)).toEqual(["40", "225", String(raw), String(raw - (raw / 40) * 225)]);

    await changeSettings({ quantMode: "od" });
    table = await readTable();
    expect(table.headers[0]).toEqual(["#", "Signal", "Relative %", "⚠️", "RawIntDen", "OD", "Technical columns"]);
    expect(await page.locator(".results-table thead tr:nth-child(2) td").getAttribute("colspan")).toBe("6");
    expect(table.rows.map((row) => row.cells[5])).toEqual(["0.8", "0.45", "0.26", "0"]);

    const annularSignal = Number(table.rows[0]?.cells[1]);
    await changeSettings({ backgroundMethod: "rolling-ball" });
    table = await readTable();
    // The cap sinks a little into the dot, so the background there lies below the membrane.
    expect(Number(table.rows[0]?.cells[7])).toBeLessThan(MEMBRANE);
    expect(Number(table.rows[0]?.cells[1])).toBeLessThan(annularSignal);

    await page.locator(".language-button").click();
    expect(await page.getByRole("button", { name: "收合技術欄" }).getAttribute("aria-expanded")).toBe("true");
    expect(await page.locator(".results-diagnostics").innerText()).toContain("目前訊號最高的 ROI：#1, #2, #3。");
  });

  it("copies the summary line and shows Copied until two seconds after the first of two quick presses", async () => {
    await addRoisOnDots();
    const copy = page.locator(".export-bar button").first();
    await copy.click();
    await page.waitForFunction(() => document.querySelector(".export-bar button")?.textContent === "Copied");
    const firstCopied = Date.now();
    // Signals 185, 135, 85 and 0: mean 101.25, population deviation √(18668.75 / 4).
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("Dot blot analysis: n = 4, Mean signal = 101.25 ± 68.32");
    expect(await copy.evaluate((element) => element.classList.contains("export-button--copied"))).toBe(true);

    await page.waitForTimeout(800);
    await copy.click();
    await page.waitForFunction(() => document.querySelector(".export-bar button")?.textContent === "Copy APA", undefined, { polling: 20 });
    const shownFor = Date.now() - firstCopied;
    expect(shownFor).toBeGreaterThan(1900);
    expect(shownFor).toBeLessThan(2700);
  });

  it("downloads maculon-analysis.csv holding exactly what the table shows", async () => {
    await page.evaluate(() => {
      const created: string[] = [];
      const revoked: string[] = [];
      const create = URL.createObjectURL.bind(URL);
      const revoke = URL.revokeObjectURL.bind(URL);
      URL.createObjectURL = (blob: Blob) => {
        created.push(blob.type);
        return create(blob);
      };
      URL.revokeObjectURL = (url: string) => {
        revoked.push(url);
        revoke(url);
      };
      Object.assign(window, { blobTypes: created, revokedUrls: revoked });
    });
    await addRoisOnDots();
    const centre = await pointAt(page, DOTS[2]!.x, DOTS[2]!.y);
    await page.mouse.dblclick(centre.x, centre.y);
    await changeSettings({ quantMode: "od" });
    await button("Show technical columns").click();
    const [download] = await Promise.all([page.waitForEvent("download"), button("Download CSV").click()]);
    expect(download.suggestedFilename()).toBe("maculon-analysis.csv");
    const file = await readFile(await download.path());

    const { rows } = await readTable();
    const saturation = await page.locator(".results-table tbody tr").evaluateAll((all) =>
      all.map((row) => row.querySelector(".saturation-mark")?.getAttribute("title")?.replace("% saturated", "") ?? "0"),
    );
    const lines = rows.map(({ name, cells }, index) => {
      const [id, signal, relative, , raw, od, mean, background, intDen, ctcf] = cells;
      const type = name.startsWith("Standard") ? "standard" : "sample";
      return [id?.replace(" ★", ""), type, mean, signal, intDen, background, signal, relative?.replace("%", ""), od, raw, ctcf, saturation[index]].join(",");
    });
    const csv = ["ROI,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,OD,RawIntDen,CTCF,Saturated%", ...lines].join("\n");
    expect(file.subarray(0, 3)).toEqual(Buffer.from([0xef, 0xbb, 0xbf]));
    expect(file.toString("utf8")).toBe(`\uFEFF${csv}`);
    expect(lines[2]).toMatch(/^3,standard,/);
    expect(await page.evaluate(() => (window as unknown as { blobTypes: string[] }).blobTypes)).toEqual(["text/csv;charset=utf-8;"]);
    expect(await page.evaluate(() => (window as unknown as { revokedUrls: string[] }).revokedUrls)).toHaveLength(1);
  });
});

describe("the results column and the engine", () => {
  it("shows nothing before the engine is ready and the table as soon as it is", async () => {
    ({ page } = await openWorkbench(browser.context, "about:blank"));
    let releaseEngine = () => {};
    const engineHeld = new Promise<void>((release) => (releaseEngine = release));
    await page.route("**/*.wasm", async (route) => {
      await engineHeld;
      await route.continue();
    });
    await page.goto(server.url);
    await page.locator(".language-button").click();
    await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blot }, { width: 480, height: 220 });
    await addRoisOnDots();
    expect(await page.locator(".workspace").getAttribute("data-engine-status")).toBe("loading");
    expect(await page.locator(".results-column").innerText()).toBe("No image loaded");
    releaseEngine();
    await page.locator(".results-table tbody tr").nth(3).waitFor();
    expect((await readTable()).rows).toHaveLength(4);
    await page.close();
  });

  it("keeps the empty panel for placed ROIs when the engine failed to load", async () => {
    const strictServer = await startHostServer({ allowEngineCompilation: false });
    try {
      ({ page } = await openWorkbench(browser.context, strictServer.url));
      await waitForEngineStatus(page, "error");
      await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blot }, { width: 480, height: 220 });
      await page.getByRole("button", { name: "➕ 新增", exact: true }).click();
      for (const dot of DOTS) await clickAt(page, dot.x, dot.y);
      expect(await page.locator(".roi-count").textContent()).toBe("4 個 ROI");
      expect(await page.locator(".results-column").innerText()).toBe("尚未載入影像");
      await page.close();
    } finally {
      await strictServer.close();
    }
  });
});
