import { afterEach, describe, expect, it, vi } from "vitest";
import { readStoredTemplates } from "./templateStore";

function storeHolding(value: string | null) {
  vi.stubGlobal("window", { localStorage: { getItem: (key: string) => (key === "fernhollow_roi_templates" ? value : null) } });
}

const template = {
  name: "plate",
  rois: [{ id: 3, cx: 1, cy: 2, radius: 5, type: "standard", label: "A1" }],
  defaultRadius: 5,
  createdAt: 1700000000000,
};

describe("stored templates", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("reads the stored JSON list", () => {
    storeHolding(JSON.stringify([template]));
    expect(readStoredTemplates()).toEqual([template]);
  });

  it.each([
    ["a missing key", null],
    ["text that is not JSON", "[{"],
    ["a JSON object", JSON.stringify({ name: "plate" })],
    ["a JSON number", "42"],
    ["JSON null", "null"],
  ])("gives the empty list for %s", (_, stored) => {
    storeHolding(stored);
    expect(readStoredTemplates()).toEqual([]);
  });

  it("keeps only the whole templates of a list holding malformed records", () => {
    const broken = [
      { name: "x" },
      { ...template, name: "   " },
      { ...template, name: "no rois", rois: "A1" },
      { ...template, name: "bad roi", rois: [{ id: 1, cx: "1", cy: 2, radius: 5, type: "sample" }] },
      { ...template, name: "bad type", rois: [{ id: 1, cx: 1, cy: 2, radius: 5, type: "control" }] },
      { ...template, name: "no radius", defaultRadius: null },
      null,
      "plate",
    ];
    const empty = { name: "empty", rois: [], defaultRadius: 20, createdAt: 1 };
    storeHolding(JSON.stringify([broken[0], template, ...broken.slice(1), empty]));
    expect(readStoredTemplates()).toEqual([template, empty]);
  });

  it("reads each template with its own fields only, and the later of two sharing a name", () => {
    const extra = { ...template, colour: "red", rois: [{ ...template.rois[0], note: "x" }] };
    const later = { ...template, defaultRadius: 9 };
    storeHolding(JSON.stringify([extra, later]));
    expect(readStoredTemplates()).toEqual([later]);
    storeHolding(JSON.stringify([extra]));
    expect(readStoredTemplates()).toEqual([template]);
  });

  it("keeps the standards' amounts, the replicate groups and the assay settings, filling what a record lacks", () => {
    const assayed = {
      ...template,
      rois: [{ ...template.rois[0], concentration: 2.5, group: "high" }, { id: 4, cx: 9, cy: 9, radius: 5, type: "sample", group: "A" }],
      assay: { unit: "ng", curveModel: "four-parameter-logistic", cvLimitPercent: 15, controlGroup: "A" },
    };
    const partial = { ...template, name: "partial", assay: { unit: "pg", curveModel: "cubic", cvLimitPercent: -1 } };
    const unreadable = { ...template, name: "unreadable", assay: "ng" };
    storeHolding(JSON.stringify([assayed, partial, unreadable]));
    expect(readStoredTemplates()).toEqual([
      assayed,
      { ...partial, assay: { unit: "pg", curveModel: "linear", cvLimitPercent: 20, controlGroup: null } },
      { ...template, name: "unreadable" },
    ]);
  });

  it.each([
    ["a negative amount", { concentration: -1 }],
    ["an amount that is text", { concentration: "2" }],
    ["an empty group name", { group: "" }],
    ["a group that is a number", { group: 3 }],
  ])("leaves out a template with %s", (_, fields) => {
    storeHolding(JSON.stringify([{ ...template, rois: [{ ...template.rois[0], ...fields }] }]));
    expect(readStoredTemplates()).toEqual([]);
  });

  it("gives the empty list when the store cannot be read", () => {
    vi.stubGlobal("window", {
      get localStorage(): Storage {
        throw new DOMException("storage is disabled", "SecurityError");
      },
    });
    expect(readStoredTemplates()).toEqual([]);
  });
});
