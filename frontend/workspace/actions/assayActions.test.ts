import { describe, expect, it } from "vitest";
import { roiAt, workspaceStore } from "../workspace.fixture";
import { groupRois, setAssaySettings, setConcentration, ungroupRois } from "./assayActions";
import { saveTemplateStored } from "../templates";
import { finishTemplateSave, loadTemplate } from "./placementActions";

const standard = roiAt(1, 10, 10, 5, { type: "standard", label: "A1" });
const ROIS = [standard, roiAt(2, 30, 10, 5, { label: "A2" }), roiAt(3, 50, 10, 5, { label: "B1", group: "B" })];

describe("amounts, groups and assay settings", () => {
  it.each<[string, (store: ReturnType<typeof workspaceStore>) => void, Array<[number | undefined, string | undefined]>]>([
    ["an amount", (store) => store.dispatch(setConcentration, 1, 2.5), [[2.5, undefined], [undefined, undefined], [undefined, "B"]]],
    ["an amount of 0 (a blank)", (store) => store.dispatch(setConcentration, 1, 0), [[0, undefined], [undefined, undefined], [undefined, "B"]]],
    ["grouping, the name trimmed", (store) => store.dispatch(groupRois, [{ name: "  A ", ids: [1, 2] }]), [[undefined, "A"], [undefined, "A"], [undefined, "B"]]],
    ["moving an ROI to another group", (store) => store.dispatch(groupRois, [{ name: "A", ids: [3] }]), [[undefined, undefined], [undefined, undefined], [undefined, "A"]]],
    ["one group per row, at once", (store) => store.dispatch(groupRois, [{ name: "A", ids: [1, 2] }, { name: "B", ids: [3] }]), [[undefined, "A"], [undefined, "A"], [undefined, "B"]]],
    ["ungrouping", (store) => store.dispatch(ungroupRois, [3, 2]), [[undefined, undefined], [undefined, undefined], [undefined, undefined]]],
  ])("%s is one undo step", (_, act, fields) => {
    const store = workspaceStore(ROIS);
    const before = store.snapshot().rois;
    act(store);
    const after = store.snapshot().rois;
    expect(after.map(({ concentration, group }) => [concentration, group])).toEqual(fields);
    // A field taken away is gone from the record, not left as undefined.
    for (const roi of after) for (const field of ["concentration", "group"] as const) expect(field in roi).toBe(roi[field] !== undefined);
    store.undo();
    expect(store.snapshot().rois).toBe(before);
  });

  it.each<[string, (store: ReturnType<typeof workspaceStore>) => void]>([
    ["a negative amount", (store) => store.dispatch(setConcentration, 1, -1)],
    ["an amount that is not a number", (store) => store.dispatch(setConcentration, 1, NaN)],
    ["an empty group name", (store) => store.dispatch(groupRois, [{ name: "   ", ids: [1, 2] }])],
    ["grouping an ROI into the group it is in", (store) => store.dispatch(groupRois, [{ name: "B", ids: [3] }])],
    ["ungrouping ROIs in no group", (store) => store.dispatch(ungroupRois, [1, 2])],
  ])("%s changes nothing and records no step", (_, act) => {
    const store = workspaceStore(ROIS);
    const before = store.snapshot();
    act(store);
    expect(store.snapshot().rois).toBe(before.rois);
    expect(store.snapshot().canUndo).toBe(before.canUndo);
  });

  it("saves the settings and amounts in a template and brings them back with it", () => {
    const store = workspaceStore(ROIS);
    store.dispatch(setConcentration, 1, 4);
    store.dispatch(setAssaySettings, { unit: "ng", curveModel: "four-parameter-logistic", controlGroup: "B" });
    const current = store.snapshot();
    store.dispatch(finishTemplateSave, saveTemplateStored([], "plate", current.rois, current.state.defaultRadius, 1, current.state.assay, () => true));
    const [template] = store.snapshot().state.templates;
    store.dispatch(setAssaySettings, { unit: "pg", controlGroup: null });
    store.dispatch(loadTemplate, template!);
    const { state, rois } = store.snapshot();
    expect(state.assay).toEqual({ unit: "ng", curveModel: "four-parameter-logistic", cvLimitPercent: 20, controlGroup: "B" });
    expect(rois.map((roi) => roi.concentration ?? roi.group)).toEqual([4, undefined, "B"]);
    // A template without settings leaves the current ones.
    const { assay: _, ...withoutSettings } = template!;
    store.dispatch(loadTemplate, withoutSettings);
    expect(store.snapshot().state.assay.unit).toBe("ng");
  });
});
