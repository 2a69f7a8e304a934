// The assay section as drawn: rendered to markup over the real engine.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { freshEngine } from "../../engine-adapter/realEngine.fixture";
import { DEFAULT_ASSAY_SETTINGS, type AssaySettings } from "../../model/assay";
import type { Roi } from "../../model/roi";
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import { labelMap } from "../resultRows";
import { resultRecord, roi } from "../results.fixture";
import { AssaySection } from "./AssaySection";

const engine = freshEngine().engine;
const ignore = () => undefined;
const edits = { settings: ignore, concentration: ignore, group: ignore, ungroup: ignore };

// Standards at 0, 1, 2, 4 and 8 with signals on a line, and two samples.
function section(standardSignals: number[], settings: Partial<AssaySettings>, lang: Language = "en"): string {
  const amounts = [0, 1, 2, 4, 8];
  const rois: Roi[] = [
    ...standardSignals.map((_, k) => roi(k + 1, { type: "standard", concentration: amounts[k]!, label: `A${k + 1}` })),
    roi(10, { label: "B1", group: "x" }),
    roi(11, { label: "B2", group: "x" }),
  ];
  const signals = [...standardSignals, 25, 35];
  const results = rois.map((r, k) => resultRecord(r.id, { corrected: signals[k]! }));
  return renderToStaticMarkup(
    createElement(AssaySection, {
      lang,
      engine,
      results,
      labels: labelMap(rois),
      rois,
      settings: { ...DEFAULT_ASSAY_SETTINGS, unit: "ng", ...settings },
      edits,
    }),
  );
}

const line = [2, 12, 22, 42, 82];

describe("the assay section", () => {
  it.each<[string, number[], Partial<AssaySettings>, "flat-signals" | "too-few-standards" | "not-converged"]>([
    ["equal signals", [5, 5, 5, 5, 5], {}, "flat-signals"],
    ["one standard", [5], {}, "too-few-standards"],
    ["a straight line offered to the 4PL", line, { curveModel: "four-parameter-logistic" }, "not-converged"],
  ])("says why there is no curve for %s, and shows no numbers of it", (_, signals, settings, status) => {
    for (const lang of ["en", "zh-TW"] as const) {
      const markup = section(signals, settings, lang);
      expect(markup).toContain(text("assay", lang, status));
      expect(markup).not.toContain("curve-plot");
      expect(markup).not.toContain("assay-parameters");
      expect(markup).not.toContain(text("assay", lang, "samplesHeading"));
    }
  });

  it("shows the fitted line's parameters, its plot with every standard and the samples read off it", () => {
    const markup = section(line, {});
    expect(markup).toMatch(/<dt>slope<\/dt><dd>10<\/dd>.*<dt>intercept<\/dt><dd>2<\/dd>.*<dt>R²<\/dt><dd>1<\/dd>/);
    expect(markup.match(/<circle/g)).toHaveLength(5);
    expect(markup).toContain(">Concentration (ng)<");
    // Samples 25 and 35 read off y = 10 x + 2.
    expect(markup).toMatch(/<th scope="row">B1<\/th><td>25<\/td><td>2.3<\/td>/);
    expect(markup).toMatch(/<th scope="row">B2<\/th><td>35<\/td><td>3.3<\/td>/);
  });

  it("leaves the blank out of a 4PL fit and says so", () => {
    const sigmoid = [0, 1, 2, 4, 8].map((amount) => 5 + 100 / (1 + (3 / Math.max(amount, 1e-9)) ** 1.5));
    const markup = section(sigmoid, { curveModel: "four-parameter-logistic" });
    expect(markup).toContain(`1 ${text("assay", "en", "blanksLeftOut")}`);
    expect(markup.match(/<circle/g)).toHaveLength(4);
  });
});
