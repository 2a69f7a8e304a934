import { describe, expect, it } from "vitest";
import { catalogue, text } from "./catalogue";

describe("text catalogue", () => {
  it.each([
    ["tool", 114],
    ["shell", 15],
    ["error", 3],
    ["export", 3],
  ] as const)("the %s table defines the same %i keys in both languages", (table, count) => {
    const chineseKeys = Object.keys(catalogue[table]["zh-TW"]).sort();
    const englishKeys = Object.keys(catalogue[table].en).sort();
    expect(chineseKeys).toHaveLength(count);
    expect(englishKeys).toEqual(chineseKeys);
    for (const key of chineseKeys) {
      expect(catalogue[table]["zh-TW"][key as never], key).not.toBe("");
      expect(catalogue[table].en[key as never], key).not.toBe("");
    }
  });

  it("looks texts up by table, language and key", () => {
    expect(text("shell", "zh-TW", "language")).toBe("English");
    expect(text("shell", "en", "language")).toBe("繁體中文");
    expect(text("shell", "en", "title")).toBe("Maculon");
    expect(text("error", "en", "title")).toBe("Tool Error");
    expect(text("error", "zh-TW", "title")).toBe("工具發生錯誤");
    expect(text("export", "zh-TW", "csv")).toBe("下載 CSV");
  });

  it("keeps leading symbols, the single ellipsis and full-width punctuation", () => {
    expect(text("tool", "en", "autoDetect")).toBe("🔍 Auto Detect");
    expect(text("tool", "zh-TW", "saturated")).toBe("⚠️");
    expect(text("tool", "en", "saturated")).toBe("⚠️");
    expect(text("tool", "en", "templateName")).toBe("Template name\u2026");
    expect(text("tool", "zh-TW", "viewNote")).toBe("※ 縮放/對比/亮度僅影響顯示，不影響量化結果");
    expect(text("tool", "zh-TW", "sensitivityHint")).toContain("較高＝較寬鬆，");
    expect(text("tool", "en", "results")).toBe("QUANTIFICATION RESULTS");
  });

  it("names the engine as a local WebAssembly engine in both languages", () => {
    expect(text("shell", "zh-TW", "engine")).toBe("本機 WebAssembly 引擎");
    expect(text("shell", "en", "engine")).toBe("Local WebAssembly engine");
  });
});
