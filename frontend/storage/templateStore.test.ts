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

const withRoi = (name: string, fields: Record<string, unknown>) => ({ ...template, name, rois: [{ ...template.rois[0], ...fields }] });

describe("stored templates", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("reads the stored JSON list", () => {
    storeHolding(JSON.stringify([template]));
    expect(readStoredTemplates()).toEqual({ templates: [template], refused: [] });
  });

  it.each([
    ["a missing key", null],
    ["text that is not JSON", "[{"],
    ["a JSON object", JSON.stringify({ name: "plate" })],
    ["a JSON number", "42"],
    ["JSON null", "null"],
  ])("gives the empty list for %s", (_, stored) => {
    storeHolding(stored);
    expect(readStoredTemplates()).toEqual({ templates: [], refused: [] });
  });

  it("keeps the usable templates of a list and names each record it leaves out with the reason", () => {
    const refused = [
      [{ name: "x" }, "x", "malformed"],
      [{ ...template, name: "   " }, null, "malformed"],
      [{ ...template, name: "no rois", rois: "A1" }, "no rois", "malformed"],
      [withRoi("bad type", { type: "control" }), "bad type", "malformed"],
      [withRoi("text centre", { cx: "1" }), "text centre", "centre"],
      [withRoi("no centre", { cy: null }), "no centre", "centre"],
      [withRoi("negative", { radius: -4 }), "negative", "radius"],
      [withRoi("zero", { radius: 0 }), "zero", "radius"],
      [{ ...template, name: "no radius", defaultRadius: null }, "no radius", "radius"],
      [{ ...template, name: "crowded", rois: Array.from({ length: 1025 }, () => template.rois[0]) }, "crowded", "too-many-rois"],
      [null, null, "malformed"],
      ["plate", null, "malformed"],
    ] as const;
    const empty = { name: "empty", rois: [], defaultRadius: 20, createdAt: 1 };
    const full = { ...template, name: "full", rois: Array.from({ length: 1024 }, () => template.rois[0]) };
    storeHolding(JSON.stringify([refused[0][0], template, ...refused.slice(1).map(([record]) => record), empty, full]));
    expect(readStoredTemplates()).toEqual({
      templates: [template, empty, full],
      refused: refused.map(([, name, problem]) => ({ name, problem })),
    });
  });

  it("refuses centres and radii that parse as infinite", () => {
    const text = JSON.stringify([withRoi("far", { cx: 0 }), withRoi("huge", { radius: 0 })])
      .replace('"cx":0', '"cx":1e400')
      .replace('"radius":0', '"radius":1e400');
    storeHolding(text);
    expect(readStoredTemplates().refused).toEqual([
      { name: "far", problem: "centre" },
      { name: "huge", problem: "radius" },
    ]);
  });

  it("reads each template with its own fields only, and the later of two sharing a name", () => {
    const extra = { ...template, colour: "red", rois: [{ ...template.rois[0], note: "x" }] };
    const later = { ...template, defaultRadius: 9 };
    storeHolding(JSON.stringify([extra, later]));
    expect(readStoredTemplates().templates).toEqual([later]);
    storeHolding(JSON.stringify([extra]));
    expect(readStoredTemplates()).toEqual({ templates: [template], refused: [] });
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
    expect(readStoredTemplates().templates).toEqual([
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
    expect(readStoredTemplates()).toEqual({ templates: [], refused: [{ name: template.name, problem: "malformed" }] });
  });

  it("gives the empty list when the store cannot be read", () => {
    vi.stubGlobal("window", {
      get localStorage(): Storage {
        throw new DOMException("storage is disabled", "SecurityError");
      },
    });
    expect(readStoredTemplates()).toEqual({ templates: [], refused: [] });
  });
});
