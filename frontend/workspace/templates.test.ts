import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_ASSAY_SETTINGS } from "../model/assay";
import type { Roi, RoiTemplate } from "../model/roi";
import { readStoredTemplates, writeStoredTemplates } from "../storage/templateStore";
import { roisFromTemplate, saveTemplateStored, templateName, withSavedTemplate, withoutTemplate } from "./templates";

describe("saving, loading and deleting templates", () => {
  afterEach(() => vi.unstubAllGlobals());

  const rois: Roi[] = [
    { id: 3, cx: 10.5, cy: 20, radius: 12.25, type: "sample", label: "A1" },
    { id: 5, cx: 30, cy: 40, radius: 8, type: "standard" },
    { id: 9, cx: 50, cy: 60.75, radius: 8, type: "sample" },
  ];

  it("trims the typed name; a name of spaces is empty", () => {
    expect(templateName("  plate 1 \t")).toBe("plate 1");
    expect(templateName("   ")).toBe("");
  });

  it("appends the new template with copies of the ROIs, replacing and moving one of the same name", () => {
    const first = withSavedTemplate([], "a", rois, 20, 1);
    const second = withSavedTemplate(first, "b", [], 15, 2);
    const replaced = withSavedTemplate(second, "a", rois.slice(0, 1), 12.25, 3);
    expect(replaced).toEqual([
      { name: "b", rois: [], defaultRadius: 15, createdAt: 2 },
      { name: "a", rois: [rois[0]], defaultRadius: 12.25, createdAt: 3 },
    ]);
    expect(replaced[1]?.rois[0]).not.toBe(rois[0]);
    expect(withSavedTemplate(second, "A", [], 20, 4).map((template) => template.name)).toEqual(["a", "b", "A"]);
  });

  it("loads the ROIs renumbered 1 … n with every other field as stored", () => {
    const template: RoiTemplate = { name: "t", rois, defaultRadius: 20, createdAt: 1 };
    expect(roisFromTemplate(template)).toEqual([
      { ...rois[0], id: 1 },
      { ...rois[1], id: 2 },
      { ...rois[2], id: 3 },
    ]);
    expect(template.rois[0]?.id).toBe(3);
  });

  it("keeps the amounts, groups and assay settings, but no default settings", () => {
    const assayed: Roi[] = [{ ...rois[1]!, concentration: 0 }, { ...rois[2]!, group: "control" }];
    const assay = { unit: "ng", curveModel: "four-parameter-logistic", cvLimitPercent: 20, controlGroup: "control" } as const;
    const [saved] = withSavedTemplate([], "t", assayed, 8, 1, assay);
    expect(saved).toEqual({ name: "t", rois: assayed, defaultRadius: 8, createdAt: 1, assay });
    expect(roisFromTemplate(saved!).map(({ concentration, group }) => [concentration, group])).toEqual([[0, undefined], [undefined, "control"]]);
    expect(Object.keys(withSavedTemplate([], "t", rois, 8, 1, DEFAULT_ASSAY_SETTINGS)[0]!)).toEqual(["name", "rois", "defaultRadius", "createdAt"]);
  });

  it("deletes by exact name", () => {
    const list = withSavedTemplate(withSavedTemplate([], "a", [], 20, 1), "A", [], 20, 2);
    expect(withoutTemplate(list, "a").map((template) => template.name)).toEqual(["A"]);
  });

  it("writes the whole list as JSON under its key, which reads back the same", () => {
    const stored = new Map<string, string>();
    vi.stubGlobal("window", {
      localStorage: { getItem: (key: string) => stored.get(key) ?? null, setItem: (key: string, value: string) => stored.set(key, value) },
    });
    const list = withSavedTemplate([], "plate", rois, 12.25, 1700000000000);
    writeStoredTemplates(list);
    expect(JSON.parse(stored.get("fernhollow_roi_templates") ?? "")).toEqual([
      { name: "plate", rois, defaultRadius: 12.25, createdAt: 1700000000000 },
    ]);
    expect(readStoredTemplates()).toEqual({ templates: list, refused: [] });
  });

  describe("a save", () => {
    const earlier = withSavedTemplate([], "kept", rois, 20, 1);
    const keeps = () => true;
    it.each<[string, readonly Roi[], number, (list: RoiTemplate[]) => boolean, string]>([
      ["more than 1,024 ROIs", Array.from({ length: 1025 }, (_, index) => ({ ...rois[1]!, id: index + 1 })), 20, keeps, "too-many-rois"],
      ["an ROI of radius 0", [{ ...rois[1]!, radius: 0 }], 20, keeps, "radius"],
      ["a default radius that is not a number", rois, Number.NaN, keeps, "radius"],
      ["an ROI centre at infinity", [{ ...rois[1]!, cx: Infinity }], 20, keeps, "centre"],
      ["a store that is full", rois, 20, () => false, "store-refused"],
    ])("of %s stores nothing, keeps the list and says why", (_, saved, defaultRadius, store, problem) => {
      let written: RoiTemplate[] | null = null;
      const outcome = saveTemplateStored(earlier, "new", saved, defaultRadius, 2, DEFAULT_ASSAY_SETTINGS, (list) => ((written = list), store(list)));
      expect(outcome).toEqual({ templates: earlier, notice: { kind: "not-saved", name: "new", problem } });
      expect(written === null).toBe(problem !== "store-refused");
    });

    it("of exactly 1,024 ROIs is stored and listed, with no notice", () => {
      const many = Array.from({ length: 1024 }, (_, index) => ({ ...rois[1]!, id: index + 1 }));
      const written: RoiTemplate[][] = [];
      const outcome = saveTemplateStored(earlier, "plate", many, 20, 2, DEFAULT_ASSAY_SETTINGS, (list) => written.push(list) > 0);
      expect(outcome.notice).toBeNull();
      expect(outcome.templates.map((template) => [template.name, template.rois.length])).toEqual([["kept", 3], ["plate", 1024]]);
      expect(written).toEqual([outcome.templates]);
    });

    it("that the store throws on is told as not stored", () => {
      vi.stubGlobal("window", {
        localStorage: {
          setItem: () => {
            throw new DOMException("quota exceeded", "QuotaExceededError");
          },
        },
      });
      expect(saveTemplateStored(earlier, "new", rois, 20, 2, DEFAULT_ASSAY_SETTINGS, writeStoredTemplates).notice).toEqual({ kind: "not-saved", name: "new", problem: "store-refused" });
    });
  });
});
