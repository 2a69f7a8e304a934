// The results column as a user meets it: a generated blot, a grid placed on its dots, the table
// following a drag, the settings, the technical columns, Copy APA and Download CSV.
import { readFile } from "node:fs/promises";
import type { Page } from "playwright-core";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startHostServer } from "./support/hostServer.js";
import { servedBuild } from "./support/servedBuild";
import { rgbPng } from "./support/images.js";
import { waitForEngineStatus } from "./support/workbenchPage";
import { clickAt, colourNear, loadByDrop, pointAt, type Colour } from "./support/workspacePage";

const served = servedBuild();
let page: Page;

beforeAll(async () => {
  await served.browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: served.server.url });
});

const MEMBRANE = 225;
/**
 * Grey dots of radius 30 on the membrane, in one row: three dark ones and one saturated light one.
 * An ROI of radius 20 on a dot lies wholly inside it, and the median of its ring (out to radius
 * 40) is the membrane.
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
  ({ page } = await served.openWorkbench());
  await page.locator(".language-button").click();
  await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blot }, { width: 480, height: 220 });
}

const button = (name: string) => page.getByRole("button", { name, exact: true });

/** A grid of one row from the first to the last dot: ROIs A1 … A4 of radius 20 on the dots. */
async function placeGrid(): Promise<void> {
  await button("📐 Grid").click();
  await page.getByRole("spinbutton", { name: "Rows", exact: true }).fill("1");
  await page.getByRole("spinbutton", { name: "Cols", exact: true }).fill("4");
  await button("🎯 Set 2 Points").click();
  await clickAt(page, DOTS[0]!.x, DOTS[0]!.y);
  await clickAt(page, DOTS[3]!.x, DOTS[3]!.y);
  await button("Generate Grid (1×4 = 4 ROIs)").click();
}

async function chooseSetting(name: "Optical Density (OD)" | "Rolling Ball"): Promise<void> {
  const advanced = page.locator(".advanced-settings__toggle");
  if ((await advanced.getAttribute("aria-expanded")) === "false") await advanced.click();
  await button(name).click();
}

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

    await placeGrid();
    const { headers, rows } = await readTable();
    expect(headers).toEqual([["#", "Label", "Signal", "Relative %", "⚠️", "RawIntDen"]]);
    // An ROI of radius 20 centred on a pixel covers 1,257 pixels, all at its dot's level.
    expect(rows).toEqual([
      { name: "Sample ROI 1", cells: ["1", "A1", "185", "100%", "", "50280"] },
      { name: "Sample ROI 2", cells: ["2", "A2", "135", "72.97%", "", "113130"] },
      { name: "Sample ROI 3", cells: ["3", "A3", "85", "45.95%", "", "175980"] },
      { name: "Sample ROI 4", cells: ["4", "A4", "0", "0%", "⚠️", "320535"] },
    ]);
    expect(await page.locator(".saturation-mark").getAttribute("title")).toBe("100% saturated");
    expect(await page.locator(".saturation-mark").evaluate((mark) => getComputedStyle(mark).cursor)).toBe("help");
    expect(await page.locator(".results-diagnostics").innerText()).toBe(
      "Signal is the positive background-corrected value; Relative % is relative to the strongest signal in this batch, not a standard-curve concentration. Highest-signal ROIs: A1, A2, A3. If they align with visible dark or light dots, treat them as true signal; otherwise check ROI placement, debris, or grid anchoring.",
    );
    expect(await page.locator(".results-definitions").innerText()).toMatch(/^Signal：This is the positive .*\n+Relative %：This is the percentage /);
  });

  it("follows a drag live, keeps the numbers of the final position and goes back with Undo", async () => {
    await placeGrid();
    const before = await rowCell(0, 2);
    const start = await pointAt(page, 80, 100);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    const duringDrag: string[] = [];
    // From 12 pixels on, the ROI reaches past its dot's edge.
    for (let offset = 12; offset <= 52; offset += 8) {
      await page.mouse.move(start.x + offset, start.y);
      await nextFrames();
      duringDrag.push((await rowCell(0, 2)) ?? "");
    }
    // Sliding off its dot, the ROI's signal falls with every step.
    expect(before).toBe("185");
    const values = duringDrag.map(Number);
    expect(values.every((value, step) => value < (step === 0 ? 185 : (values[step - 1] as number)))).toBe(true);
    await page.mouse.up();
    await nextFrames();
    expect(await rowCell(0, 2)).toBe(duringDrag.at(-1));
    await button("↩ Undo").click();
    expect(await rowCell(0, 2)).toBe(before);
  });

  it("measures the last position of a drag released before its display frame came", async () => {
    await placeGrid();
    const before = await readTable();
    /** Presses on the first ROI, moves it by `offsets` and releases it, each step after a frame or all in one task. */
    const dragInPage = async (framed: boolean) =>
      page.evaluate(
        async ({ start, offsets, framed }) => {
          const overlay = document.querySelector(".image-canvas__overlay")!;
          const mouse = (type: string, dx: number) =>
            overlay.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: start.x + dx, clientY: start.y }));
          const frame = () => new Promise((done) => requestAnimationFrame(done));
          mouse("mousedown", 0);
          for (const offset of offsets) {
            mouse("mousemove", offset);
            if (framed) await frame();
          }
          mouse("mouseup", offsets.at(-1)!);
        },
        { start: await pointAt(page, 80, 100), offsets: [6, 14, 23, 31], framed },
      );
    await dragInPage(true);
    await nextFrames();
    const framed = await readTable();
    expect(framed.rows[0]).not.toEqual(before.rows[0]);
    await button("↩ Undo").click();
    expect(await readTable()).toEqual(before);
    // Every movement is dropped for a later one but the last, which the release applies.
    await dragInPage(false);
    await nextFrames();
    expect(await readTable()).toEqual(framed);
  });

  it("selects an ROI from its row by click, Enter or Space, without scrolling", async () => {
    await placeGrid();
    const selected = (dot: (typeof DOTS)[number]) => colourNear(page, dot.x + ROI_RADIUS, dot.y, SELECTED);
    expect(await selected(DOTS[1]!)).toBe(false);
    const rows = page.locator(".results-table tbody tr");
    await rows.nth(1).click();
    expect(await selected(DOTS[1]!)).toBe(true);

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
    await placeGrid();
    const centre = await pointAt(page, DOTS[0]!.x, DOTS[0]!.y);
    await page.mouse.dblclick(centre.x, centre.y);
    const { rows } = await readTable();
    expect(rows[0]).toMatchObject({ name: "Standard ROI 1", cells: expect.arrayContaining(["1 ★", "A1"]) });
    const colours = await page.locator(".results-table tbody tr td:first-child").evaluateAll((cells) => cells.map((cell) => getComputedStyle(cell).color));
    expect(colours[0]).not.toBe(colours[1]);
    expect(await page.locator(".results-diagnostics").innerText()).toContain("Highest-signal ROIs: A2, A3, A4.");
  });

  it("expands the technical columns and adds OD and the rolling-ball background", async () => {
    await placeGrid();
    const toggle = button("Show technical columns");
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    expect(await toggle.getAttribute("aria-controls")).toBe("maculon-technical-columns");
    await toggle.click();
    expect(await button("Hide technical columns").getAttribute("aria-expanded")).toBe("true");
    let table = await readTable();
    expect(table.headers).toEqual([
      ["#", "Label", "Signal", "Relative %", "⚠️", "RawIntDen", "Technical columns"],
      ["", "Mean", "Bg", "IntDen", "CTCF"],
    ]);
    expect(await page.locator("#maculon-technical-columns").getAttribute("colspan")).toBe("4");
    expect(await page.locator(".results-table thead tr:nth-child(2) td").getAttribute("colspan")).toBe("6");
    // CTCF: 50,280 − 1,257 × 225.
    expect(table.rows[0]?.cells.slice(6)).toEqual(["40", "225", "50280", "-232545"]);

    await chooseSetting("Optical Density (OD)");
    table = await readTable();
    expect(table.headers[0]).toEqual(["#", "Label", "Signal", "Relative %", "⚠️", "RawIntDen", "OD", "Technical columns"]);
    expect(await page.locator(".results-table thead tr:nth-child(2) td").getAttribute("colspan")).toBe("7");
    expect(table.rows.map((row) => row.cells[6])).toEqual(["0.8", "0.45", "0.26", "0"]);

    await chooseSetting("Rolling Ball");
    table = await readTable();
    // The cap sinks a little into the dot, so the background there lies below the membrane.
    expect(Number(table.rows[0]?.cells[8])).toBeLessThan(MEMBRANE);
    expect(Number(table.rows[0]?.cells[2])).toBeLessThan(185);

    await page.locator(".language-button").click();
    expect(await page.getByRole("button", { name: "收合技術欄" }).getAttribute("aria-expanded")).toBe("true");
    expect(await page.locator(".results-diagnostics").innerText()).toContain("目前訊號最高的 ROI：A1, A2, A3。");
  });

  it("lines every cell up under its column's header, with a label wider than its header, all columns and both languages", async () => {
    const labels = ["Control, 10 ng/mL, replicate 1", "A2", "A3", "A4"];
    const template = {
      name: "plate",
      rois: DOTS.map((dot, index) => ({ id: index + 1, cx: dot.x, cy: dot.y, radius: ROI_RADIUS, type: "sample", label: labels[index] })),
      defaultRadius: ROI_RADIUS,
      createdAt: 0,
    };
    await page.evaluate((stored) => localStorage.setItem("fernhollow_roi_templates", stored), JSON.stringify([template]));
    await page.reload();
    await page.locator(".language-button").click();
    await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blot }, { width: 480, height: 220 });
    await button("💾 Templates").click();
    await page.locator(".template-list__load").click();
    await page.locator(".results-table tbody tr").nth(DOTS.length - 1).waitFor();

    /** The widest gap between a body cell's edges and its column header's, and the cells cut off. */
    const misfits = () =>
      page.locator(".results-table").evaluate((table) => {
        const headers = [...table.querySelectorAll("thead th[scope=col]")].map((header) => header.getBoundingClientRect());
        let widestGap = 0;
        const cutOff: string[] = [];
        for (const row of table.querySelectorAll<HTMLElement>("tbody tr")) {
          [...row.children].forEach((cell, column) => {
            const bounds = cell.getBoundingClientRect();
            const header = headers[column];
            widestGap = Math.max(widestGap, header ? Math.abs(bounds.left - header.left) + Math.abs(bounds.right - header.right) : Infinity);
            if (cell.scrollWidth > cell.clientWidth) cutOff.push(cell.textContent ?? "");
          });
        }
        return { columns: headers.length, widestGap, cutOff };
      });
    expect(await misfits()).toEqual({ columns: 6, widestGap: expect.closeTo(0, 1), cutOff: [] });
    await page.locator(".results-heading__toggle").click();
    expect(await misfits()).toEqual({ columns: 10, widestGap: expect.closeTo(0, 1), cutOff: [] });
    await chooseSetting("Optical Density (OD)");
    expect(await misfits()).toEqual({ columns: 11, widestGap: expect.closeTo(0, 1), cutOff: [] });
    await page.locator(".language-button").click();
    expect(await misfits()).toEqual({ columns: 11, widestGap: expect.closeTo(0, 1), cutOff: [] });
  });

  it("copies the summary line and shows Copied until two seconds after the first of two quick presses", async () => {
    await placeGrid();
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
    await placeGrid();
    const centre = await pointAt(page, DOTS[2]!.x, DOTS[2]!.y);
    await page.mouse.dblclick(centre.x, centre.y);
    // An ROI placed by hand carries no label.
    await button("➕ Add ROI").click();
    await clickAt(page, 430, 180);
    await button("➕ Add ROI").click();
    await chooseSetting("Optical Density (OD)");
    await button("Show technical columns").click();
    const [download] = await Promise.all([page.waitForEvent("download"), button("Download CSV").click()]);
    expect(download.suggestedFilename()).toBe("maculon-analysis.csv");
    const file = await readFile(await download.path());

    const { rows } = await readTable();
    const saturation = await page.locator(".results-table tbody tr").evaluateAll((all) =>
      all.map((row) => row.querySelector(".saturation-mark")?.getAttribute("title")?.replace("% saturated", "") ?? "0"),
    );
    const lines = rows.map(({ name, cells }, index) => {
      const [id, label, signal, relative, , raw, od, mean, background, intDen, ctcf] = cells;
      const type = name.startsWith("Standard") ? "standard" : "sample";
      return [
        id?.replace(" ★", ""),
        label?.replace("—", ""),
        type,
        mean,
        signal,
        intDen,
        background,
        signal,
        relative?.replace("%", ""),
        od,
        raw,
        ctcf,
        saturation[index],
      ].join(",");
    });
    const csv = ["ROI,Label,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,OD,RawIntDen,CTCF,Saturated%", ...lines].join("\n");
    expect(file.subarray(0, 3)).toEqual(Buffer.from([0xef, 0xbb, 0xbf]));
    expect(file.toString("utf8")).toBe(`\uFEFF${csv}`);
    expect(lines[2]).toMatch(/^3,A3,standard,/);
    expect(lines[4]).toMatch(/^5,,sample,/);
    expect(await page.evaluate(() => (window as unknown as { blobTypes: string[] }).blobTypes)).toEqual(["text/csv;charset=utf-8;"]);
    expect(await page.evaluate(() => (window as unknown as { revokedUrls: string[] }).revokedUrls)).toHaveLength(1);
  });
});

describe("the results column and the engine", () => {
  it("shows nothing before the engine is ready and the table as soon as it is", async () => {
    ({ page } = await served.openWorkbench("about:blank"));
    let releaseEngine = () => {};
    const engineHeld = new Promise<void>((release) => (releaseEngine = release));
    await page.route("**/*.wasm", async (route) => {
      await engineHeld;
      await route.continue();
    });
    await page.goto(served.server.url);
    await page.locator(".language-button").click();
    await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blot }, { width: 480, height: 220 });
    await placeGrid();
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
      ({ page } = await served.openWorkbench(strictServer.url));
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
