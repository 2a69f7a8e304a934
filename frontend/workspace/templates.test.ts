import { afterEach, describe, expect, it, vi } from "vitest";
import { readStoredTemplates } from "./templates";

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
    ["a list with a record that is not a template", JSON.stringify([template, { name: "x" }])],
  ])("gives the empty list for %s", (_, stored) => {
    storeHolding(stored);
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
