// Batch mode as a user meets it: a template's layout applied to many generated images, the combined
// CSV checked against the CSV of each image analysed on its own, and the layout moved on single images.
import { readFile } from "node:fs/promises";
import { decode as decodePng } from "fast-png";
import { strToU8, unzipSync, zipSync } from "fflate";
import type { Download, Locator, Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { browserJpeg, grey16Png, rgbaPng, rgbPng, tiffFile } from "./support/images.js";
import { servedBuild } from "./support/servedBuild";
import { allViolations, waitForEngineStatus, type WorkbenchPage } from "./support/workbenchPage";
import { chooseFile, loadByDrop, type TestFile } from "./support/workspacePage";

const served = servedBuild();
let workbench: WorkbenchPage;
let page: Page;

const LAYOUT = [
  { id: 1, cx: 80, cy: 100, radius: 20, type: "sample", label: "A1" },
  { id: 2, cx: 180.5, cy: 100.25, radius: 20, type: "standard", label: "A2" },
  { id: 3, cx: 280, cy: 100, radius: 18, type: "sample", label: "A3" },
  { id: 4, cx: 380, cy: 100, radius: 20, type: "sample", label: "A4" },
];
const TEMPLATE = [{ name: "row", rois: LAYOUT, defaultRadius: 20, createdAt: 1 }];

/**
 * The level at (x, y) of a textured membrane with dark dots of radius 24 near the layout's places,
 * shifted by `shift`; levels of 0 … 255, the texture `grain` times as fine as 1.
 */
function blotLevel(x: number, y: number, scale: number, levels: readonly number[], shift: number, grain = 1): number {
  const texture = ((x * 7 + y * 13) % (9 * grain)) / grain;
  const dot = LAYOUT.findIndex((roi) => (x / scale - roi.cx - shift) ** 2 + (y - roi.cy - shift / 2) ** 2 <= 24 ** 2);
  return dot < 0 ? 215 + texture : (levels[dot] ?? 0) + texture;
}

function blot(name: string, width: number, height: number, levels: readonly number[], shift: number): TestFile {
  const buffer = rgbPng(width, height, (x, y) => {
    const level = blotLevel(x, y, width / 480, levels, shift);
    return [level, level - 4, level - 9];
  });
  return { name, mimeType: "image/png", buffer };
}

/**
 * A blot seen through a veil: every pixel partly transparent, its alpha changing from pixel to pixel,
 * as an 8-bit RGBA PNG or TIFF.
 */
function veiledBlot(name: string, format: "png" | "tiff", width: number, levels: readonly number[]): TestFile {
  const colour = (x: number, y: number) => {
    const level = blotLevel(x, y, width / 480, levels, 0);
    return [level, level - 4, level - 9, 60 + ((x * 5 + y * 3) % 190)] as const;
  };
  if (format === "png") return { name, mimeType: "image/png", buffer: rgbaPng(width, 220, colour) };
  return { name, mimeType: "image/tiff", buffer: tiffFile(width, 220, (x, y, c) => colour(x, y)[c] ?? 0, { bits: 8, channels: 4 }) };
}

/** A 16-bit blot, its levels those of `blot` spread over 0 … 65535 with a texture of fine levels. */
function deepBlot(name: string, format: "tiff" | "png", width: number, levels: readonly number[], shift: number): TestFile {
  const level = (x: number, y: number) => Math.round(blotLevel(x, y, width / 480, levels, shift, 37) * 257);
  if (format === "png") return { name, mimeType: "image/png", buffer: grey16Png(width, 220, level) };
  return { name, mimeType: "image/tiff", buffer: tiffFile(width, 220, (x, y) => level(x, y)) };
}

function csvLines(file: Buffer): string[] {
  const text = file.toString("utf8");
  expect(text.startsWith("\uFEFF")).toBe(true);
  return text.slice(1).split("\n");
}

async function downloaded(trigger: () => Promise<void>): Promise<Download> {
  const [download] = await Promise.all([page.waitForEvent("download"), trigger()]);
  return download;
}

const button = (name: string) => page.getByRole("button", { name, exact: true });

async function loadTemplate(): Promise<void> {
  await button("💾 Templates").click();
  await page.locator(".template-list__load").click();
  await page.locator(".results-table tbody tr").nth(LAYOUT.length - 1).waitFor();
}

/** The single-image CSV of `file` with the template's layout, through the workspace. */
async function singleImageCsv(file: TestFile, first: boolean): Promise<string[]> {
  if (first) {
    await loadByDrop(page, file);
  } else {
    await chooseFile(page, button("🔁 Replace Image"), file);
    await page.locator(".roi-count").waitFor({ state: "detached" });
  }
  await loadTemplate();
  const download = await downloaded(() => button("Download CSV").click());
  return csvLines(await readFile(await download.path()));
}

async function batchCsv(): Promise<string[]> {
  const download = await downloaded(() => button("⬇️ Download combined CSV").click());
  expect(download.suggestedFilename()).toBe("maculon-batch.csv");
  return csvLines(await readFile(await download.path()));
}

async function waitForBatch(count: number): Promise<void> {
  await page.waitForFunction(
    (text) => document.querySelector(".batch-progress__count")?.textContent === text,
    `${count} / ${count} images processed`,
    { timeout: 60_000 },
  );
}

/** Each image's rows of the combined CSV, by image name. */
function rowsByImage(lines: readonly string[]): Map<string, string[]> {
  const rows = new Map<string, string[]>();
  for (const line of lines.slice(1)) {
    const name = line.slice(0, line.indexOf(","));
    rows.set(name, [...(rows.get(name) ?? []), line.slice(name.length + 1)]);
  }
  return rows;
}

/** The colour the viewer outlines sample ROIs in. */
const SAMPLE_OUTLINE = [0x88, 0xe2, 0xff];

/** The viewer's picture as the page shows it: its pixel at (x, y), and whether a sample ROI's outline covers it. */
async function viewerPicture(viewer: Locator) {
  const { data, width, channels } = decodePng(await viewer.screenshot());
  const pixel = (x: number, y: number) => Array.from(data.subarray((y * width + x) * channels, (y * width + x) * channels + 3));
  const outlined = (x: number, y: number) => pixel(x, y).every((value, channel) => Math.abs(value - SAMPLE_OUTLINE[channel]!) <= 24);
  return { pixel, outlined };
}

describe("batch mode", () => {
  let images: TestFile[];

  beforeAll(async () => {
    workbench = await served.openWorkbench();
    page = workbench.page;
    await page.evaluate((stored) => localStorage.setItem("fernhollow_roi_templates", stored), JSON.stringify(TEMPLATE));
    await page.reload();
    await waitForEngineStatus(page, "ready");
    await page.locator(".language-button").click();
    images = [
      blot("blot-01.png", 480, 220, [40, 90, 140, 60], 0),
      blot("blot-02.png", 480, 220, [70, 30, 180, 120], 2),
      blot("blot 03.png", 520, 240, [100, 100, 60, 20], -3),
      blot("blot-04.png", 480, 200, [20, 200, 90, 150], 5),
      blot("wide-05.png", 4400, 220, [50, 80, 110, 140], 0),
      { name: "photo-06.jpg", mimeType: "image/jpeg", buffer: await browserJpeg(page, 480, 240) },
      deepBlot("scan-07.tif", "tiff", 480, [30, 110, 160, 70], 1),
      deepBlot("scan-08.png", "png", 480, [90, 20, 130, 170], -2),
      deepBlot("wide-09.png", "png", 4400, [60, 140, 20, 100], 0),
      veiledBlot("veil-10.png", "png", 480, [40, 160, 90, 120]),
      veiledBlot("wide-veil-11.png", "png", 4400, [150, 60, 30, 110]),
      veiledBlot("veil-12.tif", "tiff", 480, [80, 20, 170, 50]),
    ];
  });

  it("quantifies every chosen image with the layout, as each image analysed on its own", async () => {
    const single = new Map<string, string[]>();
    for (const [index, file] of images.entries()) single.set(file.name, await singleImageCsv(file, index === 0));

    await button("📦 Batch Mode").click();
    expect(await page.locator(".workspace").isHidden()).toBe(true);
    expect(await page.locator(".batch-mode__layout").textContent()).toBe("4 ROIs in the layout applied to every image");
    const broken: TestFile = { name: "broken.png", mimeType: "image/png", buffer: images[0]!.buffer.subarray(0, 200) };
    const notes: TestFile = { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("not an image") };
    const cmyk: TestFile = { name: "cmyk.tif", mimeType: "image/tiff", buffer: tiffFile(8, 8, () => 9, { bits: 8, channels: 5 }) };
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), button("📂 Choose images…").click()]);
    await chooser.setFiles([...images, broken, notes, cmyk]);
    await waitForBatch(images.length + 3);

    const tiles = await page.locator(".batch-tile").evaluateAll((all) =>
      all.map((tile) => [tile.querySelector(".batch-tile__name")?.textContent, tile.querySelector(".batch-tile__state")?.textContent, tile.querySelector(".batch-tile__reason")?.textContent ?? null]),
    );
    expect(tiles).toEqual([
      ...images.map((file) => [file.name, "Done", null]),
      ["broken.png", "Failed", "The image file is damaged or incomplete and cannot be read"],
      ["notes.txt", "Failed", "Only PNG, JPG and TIFF are supported"],
      ["cmyk.tif", "Failed", "This kind of image is not supported (8- or 16-bit greyscale or RGB only)"],
    ]);
    expect(await page.getByRole("progressbar").getAttribute("aria-valuenow")).toBe(String(images.length + 3));

    const lines = await batchCsv();
    const [header] = single.get(images[0]!.name)!;
    expect(lines[0]).toBe(`Image,${header},CenterX,CenterY,Radius,Pixels`);
    expect(lines).toHaveLength(1 + images.length * LAYOUT.length);
    const circles = ["80,100,20,1257", "180.5,100.25,20,", "280,100,18,", "380,100,20,1257"];
    const byImage = rowsByImage(lines);
    for (const file of images) {
      const rows = byImage.get(file.name)!;
      const singleRows = single.get(file.name)!.slice(1);
      expect(rows.map((row) => row.split(",").slice(0, -4).join(","))).toEqual(singleRows);
      rows.forEach((row, index) => expect(row.split(",").slice(-4).join(",")).toMatch(new RegExp(`^${circles[index]!.replace(/\./g, "\\.")}\\d*$`)));
    }
    expect(await allViolations(workbench)).toEqual([]);
    expect(workbench.pageErrors).toEqual([]);
  }, 90_000);

  it("moves the layout on one image only: nudged, dragged and re-anchored", async () => {
    const before = rowsByImage(await batchCsv());
    const circleOf = (rows: Map<string, string[]>, name: string) => rows.get(name)!.map((row) => row.split(",").slice(-4, -2).map(Number));
    const canvas = page.locator(".batch-viewer__canvas");
    const showImage = async (name: string) => {
      await page.locator(".batch-tile", { hasText: name }).click();
      await page.waitForFunction((shown) => document.querySelector(".batch-mode__current")?.textContent?.startsWith(shown), name);
      await canvas.waitFor();
    };

    // A1 (80, 100, radius 20) as the viewer draws it: the pixels at the top and the bottom of its
    // circle, covered by the 2-pixel line, after the layout moved by (dx, dy).
    const a1 = (dx: number, dy: number) => [
      [80 + dx, 80 + dy],
      [80 + dx, 120 + dy],
    ];
    const outlined = async (points: number[][]) => {
      const picture = await viewerPicture(canvas);
      return points.map(([x, y]) => picture.outlined(x!, y!));
    };

    await showImage("blot-02.png");
    // Shown at its own size (480 pixels fit the view): the membrane, and A1 outlined.
    await expect.poll(() => outlined(a1(0, 0))).toEqual([true, true]);
    const membrane = (await viewerPicture(canvas)).pixel(10, 10);
    expect(membrane.map((value, channel) => Math.abs(value - [219, 215, 210][channel]!) <= 6)).toEqual([true, true, true]);
    await canvas.focus();
    await canvas.press("ArrowRight");
    await canvas.press("ArrowRight");
    await canvas.press("Shift+ArrowDown");
    await waitForBatch(images.length + 3);
    expect(await page.locator(".batch-viewer__offset").textContent()).toBe("Layout offset: 2, 10 px");
    // The outline drawn again where the layout went, the picture under it as it was.
    await expect.poll(() => outlined([...a1(2, 10), ...a1(0, 0)])).toEqual([true, true, false, false]);
    expect((await viewerPicture(canvas)).pixel(10, 10)).toEqual(membrane);

    await showImage("blot-04.png");
    const box = (await canvas.boundingBox())!;
    await page.mouse.move(box.x + 200, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 203, box.y + 102);
    await page.mouse.move(box.x + 206, box.y + 104);
    await page.mouse.up();

    await showImage("blot-01.png");
    await button("📍 Re-anchor").click();
    expect(await page.locator(".batch-viewer__hint").textContent()).toBe("Click the new position of the first ROI");
    await page.mouse.click(box.x + 90, box.y + 95);
    await waitForBatch(images.length + 3);

    const after = rowsByImage(await batchCsv());
    const moved = (name: string, dx: number, dy: number) =>
      circleOf(before, name).map(([x, y]) => [expect.closeTo(x! + dx, 0), expect.closeTo(y! + dy, 0)]);
    expect(circleOf(after, "blot-02.png")).toEqual(circleOf(before, "blot-02.png").map(([x, y]) => [x! + 2, y! + 10]));
    expect(circleOf(after, "blot-04.png")).toEqual(moved("blot-04.png", 6, 4));
    expect(circleOf(after, "blot-01.png")).toEqual(moved("blot-01.png", 10, -5));
    for (const name of ["blot 03.png", "wide-05.png", "photo-06.jpg", "scan-07.tif"]) expect(after.get(name)).toEqual(before.get(name));
    expect(after.get("blot-02.png")).not.toEqual(before.get("blot-02.png"));
  });

  it("saves the batch as one analysis file that reopens in batch mode with the same combined CSV, and refuses altered ones", async () => {
    const combined = await readFile(await (await downloaded(() => button("⬇️ Download combined CSV").click())).path());
    const saved = await readFile(await (await downloaded(() => button("🗂 Save batch analysis").click())).path());
    const entries = unzipSync(saved);
    const stored = JSON.parse(new TextDecoder().decode(entries["analysis.json"]));
    expect(stored.images.map((image: { name: string }) => image.name)).toEqual(images.map((file) => file.name));
    expect(stored.batch.layout).toEqual(LAYOUT);
    expect(stored.images[1].layoutOffset).toEqual({ dx: 2, dy: 10 });

    await button("← Back to single image").click();
    const rezipped = (edit: (files: Record<string, Uint8Array>) => void) => {
      const files = unzipSync(saved);
      edit(files);
      return Buffer.from(zipSync(files));
    };
    const cases: Array<[string, Buffer, RegExp]> = [
      ["cut short", saved.subarray(0, saved.length - 100), /damaged or incomplete/],
      ["image altered", rezipped((files) => {
        const last = Object.keys(files).filter((name) => name.startsWith("images/")).at(-1)!;
        files[last]![40] ^= 0x10;
      }), /does not match its recorded SHA-256/],
      ["results edited", rezipped((files) => {
        const document = JSON.parse(new TextDecoder().decode(files["analysis.json"]));
        document.images[3].resultsCsv = document.images[3].resultsCsv.replace(/\n1,/, "\n1,9");
        files["analysis.json"] = strToU8(JSON.stringify(document));
      }), /recomputed results differ/],
    ];
    for (const [name, bytes, message] of cases) {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), button("📂 Open analysis").click()]);
      await chooser.setFiles({ name: `${name}.maculon`, mimeType: "application/octet-stream", buffer: bytes });
      await page.locator(".analysis-bar__notice--refused").filter({ hasText: message }).waitFor({ timeout: 60_000 });
      expect(await page.locator(".batch-mode").count(), name).toBe(0);
    }

    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), button("📂 Open analysis").click()]);
    await chooser.setFiles({ name: "batch.maculon", mimeType: "application/octet-stream", buffer: saved });
    await waitForBatch(images.length);
    await page.locator(".batch-tile", { hasText: "blot-02.png" }).click();
    await page.waitForFunction(() => document.querySelector(".batch-viewer__offset")?.textContent === "Layout offset: 2, 10 px");
    const reopened = await readFile(await (await downloaded(() => button("⬇️ Download combined CSV").click())).path());
    expect(reopened.equals(combined)).toBe(true);
    expect(workbench.pageErrors).toEqual([]);
  }, 90_000);
});
