// Analysis files as a user meets them in a plain browser: Save analysis downloads the file, Open
// analysis reads it back through the file chooser and reproduces the results byte for byte; damaged,
// foreign, newer and altered files are refused with the work left as it was; the annotated image
// and its settings text; the restore offer after the page is reloaded.
import { readFile } from "node:fs/promises";
import { strToU8, unzipSync, zipSync } from "fflate";
import type { Download, Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { rgbPng } from "./support/images.js";
import { servedBuild } from "./support/servedBuild";
import { waitForEngineStatus } from "./support/workbenchPage";
import { clickAt, loadByDrop } from "./support/workspacePage";

const served = servedBuild();
let page: Page;

const MEMBRANE = 225;
const DOTS = [
  { x: 80, y: 100, level: 40 },
  { x: 180, y: 100, level: 90 },
  { x: 280, y: 100, level: 140 },
  { x: 380, y: 100, level: 200 },
];
const blot = rgbPng(480, 220, (x, y) => {
  const dot = DOTS.find((d) => (x - d.x) ** 2 + (y - d.y) ** 2 <= 30 ** 2);
  const level = dot?.level ?? MEMBRANE;
  return [level, level - 5, level];
});
// A half turn makes the image 480 × 221 (the sine of 180° is not quite 0), each dot about at (479 − x, 220 − y).
const TURNED = { width: 480, height: 221 };
const turned = (dot: { x: number; y: number }) => ({ x: TURNED.width - 1 - dot.x, y: TURNED.height - 1 - dot.y });

/** Each test drives a whole analysis, some of them twice. */
const TEST_TIMEOUT = 120_000;

const button = (name: string) => page.getByRole("button", { name, exact: true });

async function openPage(): Promise<void> {
  ({ page } = await served.openWorkbench());
  await page.locator(".language-button").click();
  await waitForEngineStatus(page, "ready");
}

/** The blot turned half round, a 1 × 4 grid on its dots, one ROI by hand, rolling ball and OD. */
async function analyseBlot(): Promise<void> {
  await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blot });
  await button("⤴ 180°").click();
  await page.waitForFunction(({ height }) => document.querySelector<HTMLCanvasElement>(".image-canvas__image")?.height === height, TURNED);
  await button("📐 Grid").click();
  await page.getByRole("spinbutton", { name: "Rows", exact: true }).fill("1");
  await page.getByRole("spinbutton", { name: "Cols", exact: true }).fill("4");
  await button("🎯 Set 2 Points").click();
  await clickAt(page, turned(DOTS[3]!).x, turned(DOTS[3]!).y);
  await clickAt(page, turned(DOTS[0]!).x, turned(DOTS[0]!).y);
  await button("Generate Grid (1×4 = 4 ROIs)").click();
  await button("➕ Add ROI").click();
  await clickAt(page, 430, 40);
  await button("➕ Add ROI").click();
  await page.locator(".advanced-settings__toggle").click();
  await button("Rolling Ball").click();
  await button("Optical Density (OD)").click();
  await page.locator(".results-table").waitFor();
}

async function downloaded(trigger: () => Promise<void>): Promise<{ name: string; bytes: Buffer }> {
  const [download] = await Promise.all([page.waitForEvent("download"), trigger()]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

const csvNow = () => downloaded(() => button("Download CSV").click());
const saveAnalysis = () => downloaded(() => button("🗂 Save analysis").click());

async function openAnalysisFile(name: string, bytes: Buffer): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), button("📂 Open analysis").click()]);
  await chooser.setFiles({ name, mimeType: "application/octet-stream", buffer: bytes });
}

/** What the user sees of the work: the image's size, the ROI count and the whole results table. */
function workShown() {
  return page.evaluate(() => ({
    image: [document.querySelector<HTMLCanvasElement>(".image-canvas__image")?.width, document.querySelector<HTMLCanvasElement>(".image-canvas__image")?.height],
    rois: document.querySelector(".roi-count")?.textContent ?? null,
    table: document.querySelector<HTMLElement>(".results-table")?.innerText ?? null,
  }));
}

function rezipped(bytes: Uint8Array, edit: (entries: Record<string, Uint8Array>) => void): Buffer {
  const entries = unzipSync(bytes);
  edit(entries);
  return Buffer.from(zipSync(entries));
}

function withDocument(bytes: Uint8Array, edit: (document: { formatVersion: number; images: { resultsCsv: string }[] }) => void): Buffer {
  return rezipped(bytes, (entries) => {
    const document = JSON.parse(new TextDecoder().decode(entries["analysis.json"]));
    edit(document);
    entries["analysis.json"] = strToU8(JSON.stringify(document));
  });
}

describe("analysis files", () => {
  beforeEach(async () => {
    await openPage();
    return () => page.close();
  });

  it("save then open reproduces the image, the ROIs and the CSV byte for byte", async () => {
    await analyseBlot();
    const csvBefore = await csvNow();
    const shownBefore = await workShown();
    const saved = await saveAnalysis();
    expect(saved.name).toBe("blot.maculon");
    expect(Object.keys(unzipSync(saved.bytes))).toEqual(["analysis.json", "settings.txt", expect.stringMatching(/^images\/[0-9a-f]{64}\.png$/)]);
    const stored = JSON.parse(new TextDecoder().decode(unzipSync(saved.bytes)["analysis.json"]));
    expect(stored.images[0].geometry).toEqual([{ rotate: 180 }]);
    expect(stored.images[0].resultsCsv).toBe(csvBefore.bytes.toString("utf8").replace(/^\uFEFF/, ""));

    await page.close();
    await openPage();
    await openAnalysisFile(saved.name, saved.bytes);
    await page.locator(".results-table").waitFor();
    expect(await workShown()).toEqual(shownBefore);
    expect((await csvNow()).bytes.equals(csvBefore.bytes)).toBe(true);
    // The half turn is the applied rotation again: Reset 0° returns to the file as it was loaded.
    await button("↺ Reset 0°").click();
    await page.waitForFunction(() => document.querySelector<HTMLCanvasElement>(".image-canvas__image")?.height === 220);
  }, TEST_TIMEOUT);

  it("refuses damaged, foreign, newer and altered files with the current work left as it was", async () => {
    await analyseBlot();
    const saved = await saveAnalysis();
    const shown = await workShown();
    const cases: Array<[string, Buffer, RegExp]> = [
      ["cut short", saved.bytes.subarray(0, saved.bytes.length - 100), /damaged or incomplete/],
      ["a PNG", blot, /not a Maculon analysis file/],
      ["newer", withDocument(saved.bytes, (document) => (document.formatVersion = 2)), /newer version of Maculon/],
      ["image altered", rezipped(saved.bytes, (entries) => {
        for (const name of Object.keys(entries)) if (name.startsWith("images/")) entries[name]![60] ^= 0x10;
      }), /does not match its recorded SHA-256/],
      ["image removed", rezipped(saved.bytes, (entries) => {
        for (const name of Object.keys(entries)) if (name.startsWith("images/")) delete entries[name];
      }), /original image is missing/],
      ["results edited", withDocument(saved.bytes, (document) => (document.images[0]!.resultsCsv += "\n9,,sample")), /recomputed results differ/],
    ];
    for (const [name, bytes, message] of cases) {
      await openAnalysisFile(`${name}.maculon`, bytes);
      await page.locator(".analysis-bar__notice--refused").filter({ hasText: message }).waitFor();
      expect(await page.locator(".analysis-bar__notice").innerText()).toMatch(/Your current work is unchanged\.$/);
      expect(await workShown(), name).toEqual(shown);
    }
  }, TEST_TIMEOUT);

  it("exports the annotated image at full size with the ROIs and legend drawn, and the settings beside it", async () => {
    await analyseBlot();
    const downloads: Download[] = [];
    page.on("download", (download) => downloads.push(download));
    await button("🖼 Export annotated image").click();
    await expect.poll(() => downloads.length).toBe(2);
    const [png, settings] = downloads;
    expect([png!.suggestedFilename(), settings!.suggestedFilename()]).toEqual(["blot-annotated.png", "blot-annotated.txt"]);
    const text = (await readFile(await settings!.path())).toString("utf8");
    expect(text).toMatch(/^Application: Maculon \d+\.\d+\.\d+\n/);
    expect(text).toContain("Image: blot.png\n");
    expect(text).toContain("Background method: rolling-ball\n");
    expect(text).toContain("Rotation and crop: rotate 180°\n");
    const settingsInFile = new TextDecoder().decode(unzipSync((await saveAnalysis()).bytes)["settings.txt"]);
    expect(settingsInFile.replace(/^Date: .*$/m, "")).toBe(text.replace(/^Date: .*$/m, ""));

    const bytes = (await readFile(await png!.path())).toString("base64");
    const centre = turned(DOTS[0]!);
    const pixels = await page.evaluate(
      async ({ bytes, centre, radius, TURNED_HEIGHT }) => {
        const image = new Image();
        image.src = `data:image/png;base64,${bytes}`;
        await image.decode();
        const surface = new OffscreenCanvas(image.naturalWidth, image.naturalHeight);
        const context = surface.getContext("2d")!;
        context.drawImage(image, 0, 0);
        const at = (x: number, y: number) => [...context.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)];
        const band = context.getImageData(0, TURNED_HEIGHT, image.naturalWidth, image.naturalHeight - TURNED_HEIGHT).data;
        return {
          size: [image.naturalWidth, image.naturalHeight],
          // The pixels across the ROI's outline on its right, from inside to outside.
          across: [-2, -1, 0, 1, 2].map((offset) => at(centre.x + radius + offset, centre.y)),
          dot: at(centre.x, centre.y),
          membrane: at(460, 200),
          bottomLeft: at(2, TURNED_HEIGHT - 2),
          bandCorner: at(1, TURNED_HEIGHT + 1),
          bandLightest: Math.max(...band.filter((_, index) => index % 4 === 1)),
        };
      },
      { bytes, centre, radius: 20, TURNED_HEIGHT: TURNED.height },
    );
    // The image at its full size, the legend in a band of its own below it.
    expect(pixels.size[0]).toBe(TURNED.width);
    expect(pixels.size[1]).toBeGreaterThan(TURNED.height + 10 * 11);
    // The sample outline's colour on the ring; the image itself inside it and away from the marks.
    const distance = (colour: number[], to: number[]) => Math.max(...colour.map((value, index) => Math.abs(value - to[index]!)));
    expect(Math.min(...pixels.across.map((colour) => distance(colour, [0x88, 0xe2, 0xff])))).toBeLessThan(24);
    expect(pixels.dot).toEqual([40, 35, 40]);
    expect(pixels.membrane).toEqual([MEMBRANE, MEMBRANE - 5, MEMBRANE]);
    expect(distance(pixels.bottomLeft, [MEMBRANE, MEMBRANE - 5, MEMBRANE])).toBeLessThan(40);
    // The band's dark ground with light text on it.
    expect(pixels.bandCorner).toEqual([0x11, 0x18, 0x29]);
    expect(pixels.bandLightest).toBeGreaterThan(200);
  }, TEST_TIMEOUT);

  it("offers the last analysis after a reload and restores it; Start empty declines it for good", async () => {
    await analyseBlot();
    await expect.poll(restoreCopySettings).toMatchObject({ backgroundMethod: "rolling-ball", quantMode: "od" });
    const shown = await workShown();
    await page.close();
    await openPage();
    const banner = page.locator(".restore-banner");
    expect(await banner.locator(".restore-banner__image").innerText()).toBe("blot.png");
    expect(await page.locator(".drop-zone").count()).toBe(1);
    await button("Restore").click();
    await page.locator(".results-table").waitFor();
    expect(await workShown()).toEqual(shown);
    expect(await banner.count()).toBe(0);

    await page.close();
    await openPage();
    await button("Start empty").click();
    await expect.poll(restoreCopySettings).toBeNull();
    await page.close();
    await openPage();
    expect(await restoreCopySettings()).toBeNull();
    expect(await page.locator(".restore-banner").count()).toBe(0);
  }, TEST_TIMEOUT);
});

/** The settings of the restore copy the page keeps in its database, or null when it keeps none. */
async function restoreCopySettings(): Promise<Record<string, unknown> | null> {
  const base64 = await page.evaluate(
    () =>
      new Promise<string | null>((resolve, reject) => {
        const request = indexedDB.open("maculon-restore", 1);
        request.onupgradeneeded = () => request.result.createObjectStore("analysis");
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const get = request.result.transaction("analysis").objectStore("analysis").get("latest");
          get.onsuccess = () => {
            request.result.close();
            const stored = get.result as Blob | undefined;
            if (stored === undefined) return resolve(null);
            void stored.arrayBuffer().then((buffer) => resolve(btoa(Array.from(new Uint8Array(buffer), (byte) => String.fromCharCode(byte)).join(""))), reject);
          };
        };
      }),
  );
  if (base64 === null) return null;
  const document = JSON.parse(new TextDecoder().decode(unzipSync(Buffer.from(base64, "base64"))["analysis.json"]));
  return document.images[0].settings;
}
