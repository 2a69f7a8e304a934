import { afterEach, describe, expect, it, vi } from "vitest";
import { saveFile } from "./saveFile";

/** The name the download link carries when `fileName` is saved. */
function suggestedName(fileName: string): string {
  const link = { href: "", download: "", click: vi.fn() };
  vi.stubGlobal("document", { createElement: () => link });
  vi.stubGlobal("URL", { createObjectURL: () => "blob:x", revokeObjectURL: () => undefined });
  saveFile(new Blob(["a"]), fileName);
  expect(link.click).toHaveBeenCalledOnce();
  return link.download;
}

describe("the name a file is saved under", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["a plain name", "maculon-analysis.csv", "maculon-analysis.csv"],
    ["a line break", "plate 1\r\nrun 2.csv", "plate 1run 2.csv"],
    ["tabs, escapes, DEL and C1 controls", "a\tb\u001b\u007fc\u0085\u009f.csv", "abc.csv"],
    ["Unicode line and paragraph separators", "a\u2028b\u2029.csv", "ab.csv"],
    ["letters of other scripts and symbols", "膜 1 · 🧪.csv", "膜 1 · 🧪.csv"],
    ["nothing but controls", "\n\r\u0000", "download"],
  ])("keeps %s savable", (_, given, saved) => {
    expect(suggestedName(given)).toBe(saved);
  });
});
