import { describe, expect, it } from "vitest";
import { resultRecord, roi } from "../results.fixture";
import { normalisedToControl } from "./normalisation";
import { replicateGroups, replicateSummary, type ReplicateGroup } from "./replicateGroups";

const close = (value: number, expected: number) => (Number.isNaN(expected) ? Number.isNaN(value) : Math.abs(value - expected) < 1e-12 * Math.max(1, Math.abs(expected)));

describe("a replicate group's summary", () => {
  it.each<[string, number[], number, number, number, number, boolean]>([
    // signals, limit → mean, sample SD, %CV, flagged
    ["three replicates", [10, 12, 14], 20, 12, 2, 100 / 6, false],
    ["the same, with a lower limit", [10, 12, 14], 16, 12, 2, 100 / 6, true],
    ["a %CV equal to the limit is not above it", [9, 11], 100 * Math.SQRT2 / 10, 10, Math.SQRT2, 100 * Math.SQRT2 / 10, false],
    ["one replicate has no spread", [7], 20, 7, NaN, NaN, false],
    ["a mean of 0 has no %CV", [-1, 1], 20, 0, Math.SQRT2, NaN, false],
    ["a negative mean keeps a positive %CV", [-10, -14], 20, -12, 2 * Math.SQRT2, 100 * 2 * Math.SQRT2 / 12, true],
  ])("%s", (_, signals, limit, mean, sd, cv, flagged) => {
    const summary = replicateSummary(signals, limit);
    expect(summary.n).toBe(signals.length);
    expect([close(summary.mean, mean), close(summary.sd, sd), close(summary.cvPercent, cv)]).toEqual([true, true, true]);
    expect(summary.highCv).toBe(flagged);
  });

  it("groups the results by their ROI's group, in the order of the first ROI of each group", () => {
    const rois = [roi(1, { group: "B" }), roi(2), roi(3, { group: "A" }), roi(4, { group: "B" }), roi(5, { group: "gone" })];
    const results = [4, 3, 2, 1].map((id) => resultRecord(id, { corrected: id * 10 }));
    expect(replicateGroups(rois, results, 20).map(({ name, ids, n, mean }) => ({ name, ids, n, mean }))).toEqual([
      { name: "B", ids: [4, 1], n: 2, mean: 25 },
      { name: "A", ids: [3], n: 1, mean: 30 },
    ]);
  });
});

describe("normalisation to the control group", () => {
  const group = (name: string, mean: number, sd: number, n: number): ReplicateGroup => ({ name, ids: [], n, mean, sd, cvPercent: NaN, highCv: false });
  const control = group("control", 10, 2, 4); // SE 1
  it.each<[string, ReplicateGroup, ReplicateGroup, number, number]>([
    // R = 2; SE(R) = 2 · √((2/20)² + (1/10)²) = √0.08
    ["twice the control", group("treated", 20, 4, 4), control, 2, Math.sqrt(0.08)],
    // R = 0.5; SE(R) = 0.5 · √((3/5)² + (1/10)²)
    ["half the control, noisier and with n 9", group("low", 5, 9, 9), control, 0.5, 0.5 * Math.sqrt(0.36 + 0.01)],
    ["a mean of 0 still has an uncertainty", group("blank", 0, 2, 4), control, 0, 0.1],
    ["the control itself: 1, with its own relative SE", control, control, 1, 0.1],
    ["a single replicate has no SE", group("one", 20, NaN, 1), control, 2, NaN],
    ["a control mean of 0 gives no ratio", group("treated", 20, 4, 4), group("zero", 0, 1, 4), NaN, NaN],
  ])("%s", (_, treated, reference, fold, foldSe) => {
    const normalised = normalisedToControl(treated, reference);
    expect([close(normalised.foldChange, fold), close(normalised.foldChangeSe, foldSe)]).toEqual([true, true]);
    expect([close(normalised.percentOfControl, 100 * fold), close(normalised.percentOfControlSe, 100 * foldSe)]).toEqual([true, true]);
  });
});
