import { describe, expect, it } from "vitest";
import { freshEngine } from "../../engine-adapter/realEngine.fixture";
import type { CurveModel } from "../../engine-adapter/types";
import { DEFAULT_ASSAY_SETTINGS, type AssaySettings } from "../../model/assay";
import type { Roi } from "../../model/roi";
import { resultRecord, roi } from "../results.fixture";
import { rowTypes } from "../resultRows";
import { assayFileRecord, assaySettingsFromFile } from "./assayFile";
import { assaySummary } from "./assaySummary";
import { groupsCsvText } from "./groupsCsv";
import { curveSignalAt, curveStandards, isFitted, standardCurve } from "./standardCurve";

// A dot-blot series of standards (ids 1 … 6, the first a blank) with signal 10 · amount + 2, and
// samples 7 … 10 with two replicate groups.
const amounts = [0, 1, 2, 4, 8, 16];
const standards: Roi[] = amounts.map((concentration, k) => roi(k + 1, { type: "standard", concentration }));
const samples: Roi[] = [roi(7, { group: "ctrl" }), roi(8, { group: "ctrl" }), roi(9, { group: "drug" }), roi(10, { group: "drug" })];
const signals = new Map([...amounts.map((amount, k) => [k + 1, 10 * amount + 2] as const), [7, 21], [8, 23], [9, 1], [10, 300]]);
const rois = [...standards, roi(11, { type: "standard" }), ...samples];
const results = rois.map((r) => resultRecord(r.id, { corrected: signals.get(r.id) ?? 50 }));
const types = rowTypes(results, rois);
const settings = (changes: Partial<AssaySettings> = {}): AssaySettings => ({ ...DEFAULT_ASSAY_SETTINGS, unit: "ng", ...changes });

describe("the standard curve of the results", () => {
  it.each<[CurveModel, number[], number, number]>([
    ["linear", [1, 2, 3, 4, 5, 6], 0, 1],
    ["linear-through-origin", [1, 2, 3, 4, 5, 6], 0, 1],
    ["four-parameter-logistic", [2, 3, 4, 5, 6], 1, 1],
  ])("fits %s to the standards with an amount, leaving blanks out of the log axis", (model, ids, blanks, withoutAmount) => {
    const picked = curveStandards(results, types, rois, model);
    expect(picked.points.map((point) => point.id)).toEqual(ids);
    expect([picked.blanksLeftOut, picked.withoutAmount]).toEqual([blanks, withoutAmount]);
  });

  it("reads each sample off the line, flagging those outside the standards", () => {
    const curve = standardCurve(freshEngine().engine, results, types, rois, "linear");
    expect(isFitted(curve)).toBe(true);
    expect(curve.fit!.parameters[0]).toBeCloseTo(10, 12);
    expect(curve.fit!.parameters[1]).toBeCloseTo(2, 12);
    const expected: Array<[number, number, boolean, boolean]> = [
      [7, 1.9, false, false],
      [8, 2.1, false, false],
      [9, -0.1, true, false],
      [10, 29.8, false, true],
    ];
    curve.samples.forEach(({ id, concentration, belowStandards, aboveStandards }, k) => {
      const [expectedId, expectedConcentration, below, above] = expected[k]!;
      expect([id, belowStandards, aboveStandards]).toEqual([expectedId, below, above]);
      expect(concentration).toBeCloseTo(expectedConcentration, 12);
    });
    expect(curve.samples).toHaveLength(expected.length);
  });

  it.each<CurveModel>(["linear", "linear-through-origin", "four-parameter-logistic"])(
    "draws %s through the engine's fitted signals (signal − residual)",
    (model) => {
      // A sigmoid in the amount, with a little noise.
      const sigmoid = (amount: number) => 2 + 100 / (1 + (4 / amount) ** 1.2);
      const noisy = results.map((result, index) =>
        types[index] === "standard" ? { ...result, corrected: sigmoid(amounts[result.id - 1] ?? 1) * (1 + 0.03 * Math.sin(result.id)) } : result,
      );
      const curve = standardCurve(freshEngine().engine, noisy, types, rois, model);
      expect(isFitted(curve)).toBe(true);
      for (const point of curve.points) {
        expect(curveSignalAt(curve.fit!, point.concentration)).toBeCloseTo(point.signal - point.residual, 9);
      }
    },
  );

  it("gives a status and no readings for a degenerate series", () => {
    const oneStandard = rois.filter((r) => r.id === 2 || r.id > 6);
    const curve = standardCurve(freshEngine().engine, results, rowTypes(results, oneStandard), oneStandard, "linear");
    expect(curve.fit?.status).toBe("too-few-standards");
    expect(curve.samples).toEqual([]);
  });
});

describe("the groups and their export", () => {
  it("reads each group's mean off the curve and relates it to the control group", () => {
    const summary = assaySummary(freshEngine().engine, results, types, rois, settings({ controlGroup: "ctrl" }));
    expect(summary.control?.name).toBe("ctrl");
    const [ctrl, drug] = summary.groups;
    expect([ctrl!.mean, drug!.mean, drug!.reading!.aboveStandards]).toEqual([22, 150.5, false]);
    expect(ctrl!.reading!.concentration).toBeCloseTo(2, 12);
    expect(drug!.reading!.concentration).toBeCloseTo(14.85, 12);
    expect(drug!.normalised!.foldChange).toBeCloseTo(150.5 / 22, 12);
    expect(groupsCsvText(summary.groups, "ng")).toBe(
      [
        "Group,n,Mean,SD,CV%,Concentration,Unit,PercentOfControl,PercentOfControlSE,FoldChange,FoldChangeSE,Flags",
        "ctrl,2,22,1.41,6.43,2,ng,100,4.55,1,0.05,",
        "drug,2,150.5,211.42,140.48,14.85,ng,684.09,680.26,6.84,6.8,high-cv",
      ].join("\n"),
    );
  });

  it("writes empty fields without curve or control, and quotes a name that needs it", () => {
    const named = rois.map((r) => (r.group === "ctrl" ? { ...r, group: 'ctrl, "old"' } : r));
    const noCurve = named.map((r) => (r.type === "standard" ? { ...r, type: "sample" as const } : r));
    const summary = assaySummary(freshEngine().engine, results, rowTypes(results, noCurve), noCurve, settings({ controlGroup: "none" }));
    expect(summary.curve.fit?.status).toBe("too-few-standards");
    expect(groupsCsvText(summary.groups, "ng").split("\n").slice(1)).toEqual([
      '"ctrl, ""old""",2,22,1.41,6.43,,,,,,,',
      "drug,2,150.5,211.42,140.48,,,,,,,high-cv",
    ]);
  });

  it("gives an analysis file the settings and the curve, and takes the settings back", () => {
    const summary = assaySummary(freshEngine().engine, results, types, rois, settings({ curveModel: "linear" }));
    const record = assayFileRecord(settings(), summary.curve);
    const stored = JSON.parse(JSON.stringify(record));
    expect(stored.curve).toMatchObject({ model: "linear", status: "fitted", parameters: { slope: summary.curve.fit!.parameters[0], intercept: summary.curve.fit!.parameters[1] }, rSquared: 1, blanksLeftOut: 0 });
    expect(stored.curve.standards).toHaveLength(6);
    expect(assaySettingsFromFile(stored)).toEqual(settings());
    expect(assaySettingsFromFile({})).toBeNull();
    const failed = assayFileRecord(settings(), standardCurve(freshEngine().engine, results, types, [], "four-parameter-logistic"));
    expect(JSON.parse(JSON.stringify(failed)).curve).toMatchObject({ status: "too-few-standards", parameters: { a: null, b: null, c: null, d: null }, rSquared: null });
  });
});
