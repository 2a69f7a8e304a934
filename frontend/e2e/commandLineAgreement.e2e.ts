// The command-line analyser against the page: the same generated images and template, analysed in
// the built page (template loaded, settings chosen, Download CSV, Download groups CSV) and by
// maculon-analyze, must give the same CSV files byte for byte.
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { browserJpeg, rgbPng, sixteenBitPng, tiffFile, withOrientation } from "./support/images.js";
import { servedBuild } from "./support/servedBuild";
import { waitForEngineStatus } from "./support/workbenchPage";
import { loadByDrop } from "./support/workspacePage";

const ANALYZER = resolve(process.env["MACULON_BUILD_DIR"] ?? "../build", "src/cli/maculon-analyze");
const served = servedBuild();
let folder = "";

beforeAll(async () => {
  folder = await mkdtemp(join(tmpdir(), "maculon-agreement-"));
});
afterAll(async () => {
  await rm(folder, { recursive: true, force: true });
});

/** A repeatable pseudo-random level 0 … span − 1 for the pixel (x, y). */
function noise(x: number, y: number, span: number): number {
  let state = (x * 73856093) ^ (y * 19349663) ^ 0x5bd1e995;
  state = Math.imul(state ^ (state >>> 15), 0x2c1b3c6d);
  state ^= state >>> 12;
  return (state >>> 0) % span;
}

type Rgb = readonly [number, number, number];
const DOTS = [
  { x: 60.5, y: 60, radius: 18 },
  { x: 140, y: 62.25, radius: 15 },
  { x: 220, y: 58, radius: 20 },
  { x: 60, y: 150, radius: 12 },
  { x: 141.75, y: 149, radius: 19 },
  { x: 225, y: 152, radius: 16 },
];

/**
 * A noisy membrane with dots of different strengths; every seventh pixel takes a colour whose luma
 * ends exactly in one half, where the page's rounding and the engine's differ.
 */
function blot(membrane: Rgb, dot: (index: number) => number): Buffer {
  return rgbPng(300, 210, (x, y) => {
    if ((x + 3 * y) % 7 === 0) return [0, 36, 12];
    const index = DOTS.findIndex((d) => (x - d.x) ** 2 + (y - d.y) ** 2 <= d.radius ** 2);
    const level = index < 0 ? null : dot(index);
    return membrane.map((channel) => (level ?? channel) + noise(x, y, 9) - 4) as unknown as Rgb;
  });
}

/** A template as the page stores it: labels on some ROIs, a standard, unround positions, one ROI over the edge. */
const TEMPLATE = {
  name: "agreement",
  rois: [
    ...DOTS.map((d, index) => ({
      id: 10 + index,
      cx: d.x + 0.3,
      cy: d.y - 0.45,
      radius: d.radius - 2.5,
      type: index === 1 ? "standard" : "sample",
      ...(index < 3 ? { label: `A${index + 1}` } : {}),
    })),
    { id: 99, cx: 295.5, cy: 4, radius: 14.2, type: "sample" },
  ],
  defaultRadius: 20,
  createdAt: 1765800000000,
};

/**
 * The same ROIs as an assay: three standards with known amounts spanning the samples' signals,
 * replicate groups (a control of two, one of a single ROI named with a comma, and the ROI over the
 * edge, whose signal lies below the standards'), a unit and a %CV limit of the template's own.
 */
const STANDARD_AMOUNTS = new Map([
  [0, 8],
  [2, 4],
  [5, 1],
]);
const GROUPS = new Map([
  [1, "control"],
  [3, "control"],
  [4, "treated, 2 h"],
  [6, "edge"],
]);
const ASSAY_TEMPLATE = {
  ...TEMPLATE,
  name: "assay",
  rois: TEMPLATE.rois.map((roi, index) => {
    const concentration = STANDARD_AMOUNTS.get(index);
    const group = GROUPS.get(index);
    return {
      ...roi,
      type: concentration === undefined ? "sample" : "standard",
      ...(concentration === undefined ? {} : { concentration }),
      ...(group === undefined ? {} : { group }),
    };
  }),
  assay: { unit: "ng/mL", curveModel: "linear", cvLimitPercent: 15, controlGroup: "control" },
};

type Template = typeof TEMPLATE | typeof ASSAY_TEMPLATE;
type Background = "annular" | "rolling-ball";
type QuantMode = "grayscale" | "od";
interface Analysed {
  image: Buffer;
  name: string;
  mimeType: string;
  background: Background;
  quantMode: QuantMode;
  template?: Template;
  /** An angle typed into the rotation field before the template is loaded. */
  rotation?: string;
}

/** The files the page downloads, one per button pressed, after the template is loaded and the settings chosen. */
async function pageDownloads(
  { image, name, mimeType, background, quantMode, template = TEMPLATE, rotation }: Analysed,
  buttons: readonly string[],
) {
  const { page } = await served.openWorkbench();
  await page.evaluate((stored) => localStorage.setItem("fernhollow_roi_templates", stored), JSON.stringify([template]));
  await page.reload();
  await page.locator(".language-button").click();
  await waitForEngineStatus(page, "ready");
  await loadByDrop(page, { name, mimeType, buffer: image });
  if (rotation !== undefined) await rotate(page, rotation);
  const button = (label: string) => page.getByRole("button", { name: label, exact: true });
  await button("💾 Templates").click();
  await page.locator(".template-list__load").click();
  await chooseSettings(page, background, quantMode);
  const files: Buffer[] = [];
  for (const label of buttons) {
    const [download] = await Promise.all([page.waitForEvent("download"), button(label).click()]);
    files.push(await readFile(await download.path()));
  }
  await page.close();
  return files;
}

async function pageCsv(analysed: Analysed): Promise<Buffer> {
  const [csv] = await pageDownloads(analysed, ["Download CSV"]);
  return csv as Buffer;
}

/** Turns the image by the angle typed into the rotation field, and waits for the turned image. */
async function rotate(page: Page, angle: string): Promise<void> {
  const unturned = await page.locator(".image-canvas__image").evaluate((layer) => (layer as HTMLCanvasElement).width);
  const field = page.getByRole("spinbutton", { name: "Rotation", exact: true });
  await field.fill(angle);
  await field.press("Enter");
  await page.waitForFunction((width) => document.querySelector<HTMLCanvasElement>(".image-canvas__image")?.width !== width, unturned);
}

async function chooseSettings(page: Page, background: Background, quantMode: QuantMode): Promise<void> {
  if (background === "annular" && quantMode === "grayscale") return;
  await page.locator(".advanced-settings__toggle").click();
  if (background === "rolling-ball") await page.getByRole("button", { name: "Rolling Ball", exact: true }).click();
  if (quantMode === "od") await page.getByRole("button", { name: "Optical Density (OD)", exact: true }).click();
}

/** The analyser's CSV of the image, on standard output, and its groups CSV, written in a folder of its own. */
async function analyzerOutputs({ image, name, background, quantMode, template = TEMPLATE }: Analysed) {
  const run = await mkdtemp(join(folder, "run-"));
  const imagePath = join(run, name);
  const templatePath = join(run, "templates.json");
  await writeFile(imagePath, image);
  await writeFile(templatePath, JSON.stringify([template]));
  const { stdout } = await promisify(execFile)(
    ANALYZER,
    ["--template", templatePath, "--background", background, "--quant-mode", quantMode, "--groups-dir", run, "--output", "-", imagePath],
    { encoding: "buffer" },
  );
  return { csv: stdout, groups: await readFile(join(run, name.replace(/\.[a-z]+$/, ".groups.csv"))) };
}

async function analyzerCsv(analysed: Analysed): Promise<Buffer> {
  return (await analyzerOutputs(analysed)).csv;
}

const darkDots = blot([226, 221, 210], (index) => 40 + 30 * index);
const lightDots = blot([38, 40, 45], (index) => 250 - 25 * index);

/**
 * The levels of a 16-bit membrane with the same dots: noise finer than one 8-bit level, and colour
 * channels apart from one another.
 */
function deepBlot(membrane: number, dot: (index: number) => number) {
  return (x: number, y: number, c: number): number => {
    const index = DOTS.findIndex((d) => (x - d.x) ** 2 + (y - d.y) ** 2 <= d.radius ** 2);
    return (index < 0 ? membrane : dot(index)) + 1500 * c + noise(x, y, 997) - 498;
  };
}

const deepDarkDots = deepBlot(52000, (index) => 6000 + 7000 * index);
const deepLightDots = deepBlot(9000, (index) => 60000 - 6000 * index);
// Wider than the page works at: fitted to 4096 × 205 at full depth by both.
const wideRgbPng = sixteenBitPng(4200, 210, 3, deepDarkDots);
const TIFF = "image/tiff";
const PNG = "image/png";

describe("maculon-analyze and the page", () => {
  it.each([
    ["dark dots", "annular", "grayscale", darkDots],
    ["dark dots", "rolling-ball", "od", darkDots],
    ["light dots", "annular", "od", lightDots],
    ["light dots", "rolling-ball", "grayscale", lightDots],
  ] as const)("write the same CSV for a PNG of %s, %s background, %s", async (_, background, quantMode, image) => {
    const analysed = { image, name: "blot.png", mimeType: PNG, background, quantMode };
    const fromPage = await pageCsv(analysed);
    expect(fromPage.subarray(0, 7).toString("latin1")).toBe("\xEF\xBB\xBFROI,");
    expect((await analyzerCsv(analysed)).toString("utf8")).toBe(fromPage.toString("utf8"));
  });

  it.each([
    ["a grey Deflate TIFF in strips", "annular", "grayscale", "blot.tif", TIFF, tiffFile(300, 210, deepDarkDots, { compression: "deflate", pieces: { rowsPerStrip: 32 } })],
    ["a big-endian RGB TIFF in tiles", "rolling-ball", "od", "blot.tif", TIFF, tiffFile(300, 210, deepLightDots, { channels: 3, pieces: { tileWidth: 64, tileHeight: 48 }, bigEndian: true })],
    ["a grey PNG of light dots", "annular", "od", "blot.png", PNG, sixteenBitPng(300, 210, 1, deepLightDots)],
    ["a grey PNG of dark dots", "rolling-ball", "grayscale", "blot.png", PNG, sixteenBitPng(300, 210, 1, deepDarkDots)],
    ["an RGB PNG 4200 pixels wide", "annular", "grayscale", "blot.png", PNG, wideRgbPng],
    ["an RGB PNG 4200 pixels wide", "rolling-ball", "od", "blot.png", PNG, wideRgbPng],
  ] as const)("write the same CSV for 16-bit levels: %s, %s background, %s", async (_, background, quantMode, name, mimeType, image) => {
    const analysed = { image, name, mimeType, background, quantMode };
    expect((await analyzerCsv(analysed)).toString("utf8")).toBe((await pageCsv(analysed)).toString("utf8"));
  }, 60_000);

  it.each([
    ["an 8-bit PNG", "annular", "blot.png", PNG, darkDots],
    ["a 16-bit TIFF", "rolling-ball", "blot.tif", TIFF, tiffFile(300, 210, deepDarkDots)],
  ] as const)("write the same groups CSV for standards, replicate groups and a control on %s, %s background", async (_, background, name, mimeType, image) => {
    const analysed = { image, name, mimeType, background, quantMode: "grayscale", template: ASSAY_TEMPLATE } as const;
    const [results, groups] = await pageDownloads(analysed, ["Download CSV", "Download groups CSV"]);
    const fromAnalyser = await analyzerOutputs(analysed);
    expect(fromAnalyser.csv.toString("utf8")).toBe(results!.toString("utf8"));
    // The header and the three groups, each in the order of its first ROI.
    expect(groups!.toString("utf8").split("\n")).toHaveLength(4);
    expect(fromAnalyser.groups.toString("utf8")).toBe(groups!.toString("utf8"));
  });

  it.each([
    ["a grey TIFF", "7.5", "rolling-ball", "blot.tif", TIFF, tiffFile(300, 210, deepDarkDots)],
    ["an RGB PNG", "-90", "annular", "blot.png", PNG, sixteenBitPng(300, 210, 3, deepLightDots)],
  ] as const)("write the same CSV for the analysis file of a 16-bit image turned in the page: %s turned %s°, %s background", async (_, rotation, background, name, mimeType, image) => {
    const analysed = { image, name, mimeType, background, quantMode: "grayscale", rotation } as const;
    const [results, analysis] = await pageDownloads(analysed, ["Download CSV", "🗂 Save analysis"]);
    const saved = join(await mkdtemp(join(folder, "run-")), "blot.maculon");
    await writeFile(saved, analysis!);
    const { stdout } = await promisify(execFile)(ANALYZER, ["--analysis", saved, "--output", "-"], { encoding: "buffer" });
    expect(stdout.toString("utf8")).toBe(results!.toString("utf8"));
  });

  it.each([
    { photo: "a baseline JPEG", orientation: 1 },
    { photo: "a photo its Exif data turns a quarter clockwise", orientation: 6 },
    { photo: "a photo its Exif data mirrors and turns a quarter clockwise", orientation: 7 },
  ])("decode $photo to the same levels, so the CSVs agree", async ({ orientation }) => {
    const { page } = await served.openWorkbench();
    const stored = await browserJpeg(page, 300, 210, { x: 20, y: 30, width: 90, height: 60 });
    await page.close();
    const jpeg = orientation === 1 ? stored : withOrientation(stored, orientation);
    const analysed = { image: jpeg, name: "blot.jpg", mimeType: "image/jpeg", background: "rolling-ball", quantMode: "grayscale" } as const;
    expect((await analyzerCsv(analysed)).toString("utf8")).toBe((await pageCsv(analysed)).toString("utf8"));
  });
});
