import { describe, expect, it } from "vitest";
import { catalogue, text, type TextTable } from "./catalogue";

describe("text catalogue", () => {
  it.each(Object.keys(catalogue) as TextTable[])("the %s table defines the same keys in both languages, none of them empty", (table) => {
    const chineseKeys = Object.keys(catalogue[table]["zh-TW"]).sort();
    const englishKeys = Object.keys(catalogue[table].en).sort();
    expect(chineseKeys.length).toBeGreaterThan(0);
    expect(englishKeys).toEqual(chineseKeys);
    for (const key of chineseKeys) {
      expect(catalogue[table]["zh-TW"][key as never], key).not.toBe("");
      expect(catalogue[table].en[key as never], key).not.toBe("");
    }
  });

  it("is read in Traditional Chinese and in English, and a Chinese text is not left in English", () => {
    for (const table of Object.keys(catalogue) as TextTable[]) {
      expect(Object.keys(catalogue[table]).sort()).toEqual(["en", "zh-TW"]);
    }
    // A word of English left in the Chinese table is a text someone forgot to translate; only two
    // names stand in both languages as they are: the rolling-ball method and the product.
    const untranslated = (Object.keys(catalogue) as TextTable[]).flatMap((table) =>
      Object.entries(catalogue[table]["zh-TW"]).filter(
        ([key, zh]) => zh === (catalogue[table].en as Record<string, string>)[key] && /[a-z]{4}/.test(zh),
      ),
    );
    expect(untranslated.map(([key]) => key)).toEqual(["rollingBall", "title"]);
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
