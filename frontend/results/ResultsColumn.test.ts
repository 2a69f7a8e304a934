// The results column as drawn: rendered to markup with the real quantification run.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { discRaster } from "../engine-adapter/rasters.fixture";
import { freshEngine } from "../engine-adapter/realEngine.fixture";
import type { RoiResult } from "../engine-adapter/types";
import type { Language } from "../text/language";
import type { Roi } from "../model/roi";
import type { QuantificationInputs } from "./quantificationRun";
import { ResultsColumn } from "./ResultsColumn";
import { ResultsTable } from "./ResultsTable";
import { labelMap, rowTypes } from "./resultRows";
import { measuredDot, resultRecord, roi, runInputs } from "./results.fixture";

const engine = freshEngine().engine;

/** Inputs over a membrane of 200 with one dark dot (100) under ROI 1 and one saturated dot under ROI 2. */
function inputsWith(rois: Roi[], changes: Partial<QuantificationInputs> = {}): QuantificationInputs {
  const gray = discRaster(160, 80, [{ cx: 40, cy: 40, radius: 10 }], 200, 100);
  const saturated = discRaster(160, 80, [{ cx: 80, cy: 40, radius: 3 }], 0, 255);
  saturated.forEach((level, index) => level && (gray[index] = level));
  return runInputs({ grayImage: { gray, width: 160, height: 80 }, rois, engine, ...changes });
}

const column = (inputs: QuantificationInputs, lang: Language = "en") =>
  renderToStaticMarkup(createElement(ResultsColumn, { lang, inputs, onSelectRoi: () => undefined }));

/** The text of every cell of every row, header rows included, in document order. */
function cellTexts(markup: string): string[][] {
  return [...markup.matchAll(/<tr[^>]*>(.*?)<\/tr>/g)].map(([, row]) =>
    [...(row ?? "").matchAll(/<t[hd][^>]*>(.*?)<\/t[hd]>/g)].map(([, cell]) =>
      (cell ?? "").replace(/<span class="hint-badge">.*?<\/span><\/span>/g, "").replace(/<[^>]+>/g, ""),
    ),
  );
}

describe("the results column", () => {
  it.each([
    ["an image without ROIs", inputsWith([])],
    ["ROIs before the engine is ready", inputsWith([roi(1)], { engine: null })],
    ["ROIs without an image", inputsWith([roi(1)], { grayImage: null })],
  ])("shows only the empty panel for %s", (_, workspace) => {
    expect(column(workspace)).toBe('<section class="results-column"><div class="results-empty">No image loaded</div></section>');
    expect(column(workspace, "zh-TW")).toContain(">尚未載入影像<");
  });

  it("shows heading, toggle, definitions, table, diagnostics and export bar from the engine's results", () => {
    const markup = column(inputsWith([roi(1, { cx: 40, cy: 40 }), roi(2, { cx: 80, cy: 40, radius: 10 })]));
    expect(markup).toContain('<h2 class="results-heading__title">QUANTIFICATION RESULTS</h2>');
    expect(markup).toContain(
      '<button type="button" class="results-heading__toggle" aria-expanded="false" aria-controls="maculon-technical-columns">Show technical columns</button>',
    );
    expect(markup).toContain(
      '<div class="results-definitions" role="note"><p><strong>Signal</strong>：This is the positive background-corrected signal',
    );
    expect(markup).toContain("<p><strong>Relative %</strong>：This is the percentage relative");
    expect(cellTexts(markup)).toEqual([
      ["#", "Signal", "Relative %", "⚠️", "RawIntDen"],
      ["1", "100", "100%", "", "31700"],
      ["2", "0", "0%", "⚠️", "64995"],
    ]);
    // The mark is a drawn sign that keeps the symbol as its text, legible without an emoji font.
    expect(markup).toContain('<span class="saturation-mark" title="9.15% saturated"><span class="warning-sign"><span class="warning-sign__text">⚠️</span></span></span>');
    expect(markup).toContain(
      '<p class="results-diagnostics" role="note">Signal is the positive background-corrected value; Relative % is relative to the strongest signal in this batch, not a standard-curve concentration. Highest-signal ROIs: #1, #2. If they',
    );
    expect(markup).toMatch(/<div class="export-bar"><button[^>]*>Copy APA<\/button><button[^>]*>Download CSV<\/button><\/div><\/section>$/);
  });

  it("draws the texts of the current language", () => {
    const markup = column(inputsWith([roi(1, { cx: 40, cy: 40, label: "A1" })]), "zh-TW");
    expect(markup).toContain(">量化結果</h2>");
    expect(markup).toContain(">顯示技術欄</button>");
    expect(markup).toContain("<p><strong>訊號</strong>：這是背景校正後的正訊號");
    expect(markup).toContain('aria-label="訊號 說明"');
    expect(markup).toContain("目前訊號最高的 ROI：A1。");
    expect(markup).toContain(">複製 APA</button>");
    expect(markup).toContain('aria-label="Sample ROI 1"');
  });
});

const tableOf = (results: RoiResult[], rois: Roi[], options: { od?: boolean; expanded?: boolean; lang?: Language } = {}) =>
  renderToStaticMarkup(
    createElement(ResultsTable, {
      lang: options.lang ?? "en",
      results,
      types: rowTypes(results, rois),
      labels: labelMap(rois),
      quantMode: options.od ? "od" : "grayscale",
      technicalExpanded: options.expanded ?? false,
      onSelect: () => undefined,
    }),
  );

describe("the results table", () => {
  const measured = measuredDot();
  const empty = resultRecord(4, { mean: 0, background: 198.5, corrected: 0.125, relativePercent: 0.125, od: null });

  it("shows labels with — for an unlabelled ROI, and adds OD before the technical group", () => {
    const rois = [roi(1, { label: "A1" }), roi(4)];
    expect(cellTexts(tableOf([measured, empty], rois, { od: true }))).toEqual([
      ["#", "Label", "Signal", "Relative %", "⚠️", "RawIntDen", "OD"],
      ["1", "A1", "100", "100%", "", "31700", "0.41"],
      ["4", "—", "0.13", "0.13%", "", "0", "—"],
    ]);
  });

  it.each([
    [[roi(1), roi(4)], false, 5],
    [[roi(1, { label: "A1" }), roi(4)], false, 6],
    [[roi(1), roi(4)], true, 6],
    [[roi(1, { label: "A1" }), roi(4)], true, 7],
  ])("expanded, groups the technical columns after a spacer of the leading columns (%#)", (rois, od, spacer) => {
    const markup = tableOf([measured, empty], rois, { od, expanded: true });
    const [first, second, row] = cellTexts(markup);
    expect(first?.slice(spacer)).toEqual(["Technical columns"]);
    expect(second).toEqual(["", "Mean", "Bg", "IntDen", "CTCF"]);
    expect(row?.slice(spacer)).toEqual(["100", "200", "31700", "-31700"]);
    expect(markup).toContain(`<td colSpan="${spacer}" aria-hidden="true"></td>`);
    expect(markup).toMatch(/<th scope="colgroup" colSpan="4" id="maculon-technical-columns" class="results-table__group">Technical columns<span class="hint-badge"><button[^>]*aria-label="Technical columns description"/);
  });

  it("marks standards with a star and names rows by their type", () => {
    const markup = tableOf([measured, empty], [roi(1), roi(4, { type: "standard" })]);
    expect(cellTexts(markup).map((row) => row[0])).toEqual(["#", "1", "4 ★"]);
    expect(markup).toContain('class="results-table__row results-table__row--standard" tabindex="0" aria-label="Standard ROI 4"');
    expect(markup).toContain('class="results-table__row results-table__row--sample" tabindex="0" aria-label="Sample ROI 1"');
  });

  it("gives every header a hint badge named after the header, with its hint as description", () => {
    const markup = tableOf([measured], [roi(1)], { expanded: true });
    const badges = [...markup.matchAll(/aria-label="([^"]*)" aria-describedby="([^"]*)">!<\/button><span id="([^"]*)" role="tooltip" class="hint-badge__tooltip" hidden="">([^<]*)</g)];
    expect(badges.map(([, name]) => name)).toEqual([
      "# description",
      "Signal description",
      "Relative % description",
      "⚠️ description",
      "RawIntDen description",
      "Technical columns description",
      "Mean description",
      "Bg description",
      "IntDen description",
      "CTCF description",
    ]);
    for (const [, , describedBy, tooltipId] of badges) expect(describedBy).toBe(tooltipId);
    expect(badges[0]?.[4]).toBe("This is the ROI number; it is affected only by ROI list order.");
  });

  it("keeps one focusable row per result in the page, in results order, however long the list", () => {
    const ids = Array.from({ length: 1024 }, (_, index) => index + 1);
    const markup = tableOf(ids.map((id) => resultRecord(id)), ids.map((id) => roi(id)));
    const rows = [...markup.matchAll(/<tr class="results-table__row[^"]*" tabindex="0" aria-label="Sample ROI (\d+)"/g)];
    expect(rows.map(([, id]) => Number(id))).toEqual(ids);
    expect(cellTexts(markup)).toHaveLength(ids.length + 1);
  });

  it("survives results and ROIs that disagree", () => {
    const rows = cellTexts(tableOf([measured, resultRecord(9), resultRecord(9)], [roi(1, { label: "A1" }), roi(5, { type: "standard" })]));
    expect(rows.map((row) => row.slice(0, 2))).toEqual([
      ["#", "Label"],
      ["1", "A1"],
      ["9", "—"],
      ["9", "—"],
    ]);
  });
});
