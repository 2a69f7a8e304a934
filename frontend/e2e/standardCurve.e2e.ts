// From signal to concentration as a user goes: standards marked on a generated blot, their known
// amounts entered, the curve and the samples' concentrations shown, replicate groups formed and
// related to a control, and the groups CSV downloaded.
import { readFile } from "node:fs/promises";
import type { Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { rgbPng } from "./support/images.js";
import { servedBuild } from "./support/servedBuild";
import { waitForEngineStatus } from "./support/workbenchPage";
import { clickAt, loadByDrop, pointAt } from "./support/workspacePage";

const served = servedBuild();
let page: Page;

const MEMBRANE = 225;
// Three rows of four dots of radius 30: row A the standards (signals 20, 40, 80, 160 for 1, 2, 4 and
// 8 ng, a line of slope 20 through the origin), rows B and C the samples (mean signals 60 and 120).
const LEVELS = [
  [205, 185, 145, 65],
  [165, 165, 161, 169],
  [105, 109, 101, 105],
];
const dotAt = (row: number, column: number) => ({ x: 80 + 100 * column, y: 70 + 100 * row });
const blot = rgbPng(480, 340, (x, y) => {
  for (const [row, levels] of LEVELS.entries()) {
    for (const [column, level] of levels.entries()) {
      const dot = dotAt(row, column);
      if ((x - dot.x) ** 2 + (y - dot.y) ** 2 <= 30 ** 2) return [level, level, level];
    }
  }
  return [MEMBRANE, MEMBRANE, MEMBRANE];
});

const button = (name: string) => page.getByRole("button", { name, exact: true });
const assay = () => page.locator(".assay-section");
/** The cells of every body row of the assay table at `index`: standards, samples, groups' spread, groups' read-outs. */
const tableRows = (index: number) =>
  assay()
    .locator(".assay-table")
    .nth(index)
    .evaluate((table) => [...table.querySelectorAll("tbody tr")].map((row) => [...row.children].map((cell) => (cell as HTMLElement).innerText)));

beforeEach(async () => {
  ({ page } = await served.openWorkbench());
  await page.locator(".language-button").click();
  await waitForEngineStatus(page, "ready");
  await loadByDrop(page, { name: "blot.png", mimeType: "image/png", buffer: blot }, { width: 480, height: 340 });
  await button("📐 Grid").click();
  await page.getByRole("spinbutton", { name: "Rows", exact: true }).fill("3");
  await page.getByRole("spinbutton", { name: "Cols", exact: true }).fill("4");
  await button("🎯 Set 2 Points").click();
  await clickAt(page, dotAt(0, 0).x, dotAt(0, 0).y);
  await clickAt(page, dotAt(2, 3).x, dotAt(2, 3).y);
  await button("Generate Grid (3×4 = 12 ROIs)").click();
});

afterEach(() => page.close());

describe("standard curve and replicate groups", () => {
  it("fits the marked standards, reads the samples off the curve, groups them and exports the groups", async () => {
    expect(await assay().innerText()).toContain("Mark ROIs as standards (★) on the image");
    for (let column = 0; column < 4; column++) {
      const centre = await pointAt(page, dotAt(0, column).x, dotAt(0, column).y);
      await page.mouse.dblclick(centre.x, centre.y);
    }
    await assay().getByRole("textbox", { name: "Concentration unit" }).fill("ng");
    for (const [k, amount] of ["1", "2", "4", "8"].entries()) {
      const field = assay().getByRole("textbox", { name: `Known amount A${k + 1}` });
      await field.fill(amount);
      await field.press("Enter");
    }
    // Three standards are too few for the four parameters of the logistic: a message, no numbers.
    await assay().getByRole("combobox", { name: "Curve model" }).selectOption("four-parameter-logistic");
    await page.getByRole("textbox", { name: "Known amount A4" }).fill("");
    await page.getByRole("textbox", { name: "Known amount A4" }).press("Enter");
    expect(await assay().getByRole("status").innerText()).toMatch(/^Too few standards/);
    expect(await assay().locator(".curve-plot").count()).toBe(0);
    await page.getByRole("textbox", { name: "Known amount A4" }).fill("8");
    await page.getByRole("textbox", { name: "Known amount A4" }).press("Enter");

    await assay().getByRole("combobox", { name: "Curve model" }).selectOption("linear-through-origin");
    expect(await assay().locator(".assay-parameters").innerText()).toMatch(/slope\s+20\s+R²\s+1/);
    expect(await assay().getByRole("img", { name: /^Standard curve plot/ }).locator("circle").count()).toBe(4);
    expect((await tableRows(0)).map(([name, signal]) => [name, signal])).toEqual([
      ["A1 ★", "20"],
      ["A2 ★", "40"],
      ["A3 ★", "80"],
      ["A4 ★", "160"],
    ]);
    expect((await tableRows(1)).map(([name, , concentration, flags]) => [name, concentration, flags])).toEqual([
      ["B1", "3", ""],
      ["B2", "3", ""],
      ["B3", "3.2", ""],
      ["B4", "2.8", ""],
      ["C1", "6", ""],
      ["C2", "5.8", ""],
      ["C3", "6.2", ""],
      ["C4", "6", ""],
    ]);

    // B1 … B4 picked and grouped as the control; row C grouped by its letter.
    for (const label of ["B1", "B2", "B3", "B4"]) await assay().getByRole("button", { name: label, exact: true }).click();
    await assay().getByRole("textbox", { name: "Group name" }).fill("control");
    await button("Group selected").click();
    await assay().getByRole("textbox", { name: "Label pattern" }).fill("C");
    await button("Group by label").click();
    await assay().getByRole("combobox", { name: "Control group" }).selectOption("control");
    expect(await tableRows(2)).toEqual([
      ["control", "4", "60", "3.27", "5.44", ""],
      ["C", "4", "120", "3.27", "2.72", ""],
    ]);
    expect(await tableRows(3)).toEqual([
      ["control", "3", "100 ± 2.72", "1 ± 0.03", ""],
      ["C", "6", "200 ± 6.09", "2 ± 0.06", ""],
    ]);

    const [download] = await Promise.all([page.waitForEvent("download"), button("Download groups CSV").click()]);
    expect(download.suggestedFilename()).toBe("maculon-groups.csv");
    expect((await readFile(await download.path())).toString("utf8")).toBe(
      [
        "\uFEFFGroup,n,Mean,SD,CV%,Concentration,Unit,PercentOfControl,PercentOfControlSE,FoldChange,FoldChangeSE,Flags",
        "control,4,60,3.27,5.44,3,ng,100,2.72,1,0.03,",
        "C,4,120,3.27,2.72,6,ng,200,6.09,2,0.06,",
      ].join("\n"),
    );
  });
});
