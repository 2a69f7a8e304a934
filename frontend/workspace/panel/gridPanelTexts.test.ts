import { describe, expect, it } from "vitest";
import type { GridConfig } from "../workspaceState";
import { generateGridText, gridSkippedText, gridSpacingText, gridStatusText } from "./gridPanelTexts";

const NO_POINTS: GridConfig = { rows: 8, cols: 12, originX: null, originY: null, endX: null, endY: null };
const ORIGIN_ONLY: GridConfig = { ...NO_POINTS, originX: 32, originY: 24 };
const BOTH: GridConfig = { ...NO_POINTS, originX: 32, originY: 24, endX: 352, endY: 96 };

describe("grid panel texts", () => {
  it.each([
    ["grid-origin", NO_POINTS, "en", "Click the top-left dot"],
    ["grid-end", ORIGIN_ONLY, "en", "Click the bottom-right dot"],
    ["grid-end", ORIGIN_ONLY, "zh-TW", "點擊右下角最後一個點"],
    ["select", NO_POINTS, "en", ""],
    ["select", ORIGIN_ONLY, "en", "TL(32,24)"],
    ["add", BOTH, "en", "TL(32,24) → BR(352,96)"],
    ["select", BOTH, "zh-TW", "左上(32,24) → 右下(352,96)"],
  ] as const)("status in mode %s", (mode, config, lang, status) => {
    expect(gridStatusText(mode, config, lang)).toBe(status);
  });

  it("shows the spacing rounded, only with both points and more than one row and column", () => {
    // 320 / 11 = 29.09 and 72 / 7 = 10.29; leftwards and upwards the spacings are negative.
    expect(gridSpacingText(BOTH, "en")).toBe("Spacing: 29×10 px");
    expect(gridSpacingText({ ...BOTH, endX: 12, endY: 4, rows: 3, cols: 3 }, "zh-TW")).toBe("間距: -10×-10 px");
    expect(gridSpacingText(ORIGIN_ONLY, "en")).toBeNull();
    expect(gridSpacingText({ ...BOTH, rows: 1 }, "en")).toBeNull();
    expect(gridSpacingText({ ...BOTH, cols: 1 }, "en")).toBeNull();
  });

  it("counts the ROIs on the Generate Grid button", () => {
    expect(generateGridText(NO_POINTS, "en")).toBe("Generate Grid (8×12 = 96 ROIs)");
    expect(generateGridText({ ...NO_POINTS, rows: 26, cols: 50 }, "zh-TW")).toBe("生成網格 (26×50 = 1300 ROIs)");
  });

  it.each([
    [{ nodes: 96, marginBand: 8, outsideImage: 0 }, "en", "8 of 96 points skipped: in the margin band — set Margin to 0 to keep them"],
    [{ nodes: 96, marginBand: 8, outsideImage: 0 }, "zh-TW", "96 個點中略過 8 個：位於邊界排除帶內；將「邊界排除」設為 0 即可保留"],
    [{ nodes: 6, marginBand: 0, outsideImage: 2 }, "en", "2 of 6 points skipped: outside the image"],
    [{ nodes: 6, marginBand: 0, outsideImage: 2 }, "zh-TW", "6 個點中略過 2 個：超出影像範圍"],
    [{ nodes: 6, marginBand: 2, outsideImage: 1 }, "en", "3 of 6 points skipped: 2 in the margin band (set Margin to 0 to keep them), 1 outside the image"],
    [{ nodes: 6, marginBand: 2, outsideImage: 1 }, "zh-TW", "6 個點中略過 3 個：2 個位於邊界排除帶內（將「邊界排除」設為 0 即可保留），1 個超出影像範圍"],
    [{ nodes: 96, marginBand: 0, outsideImage: 0 }, "en", null],
    [null, "en", null],
  ] as const)("says what Generate Grid left out: %j in %s", (skipped, lang, shown) => {
    expect(gridSkippedText(skipped, lang)).toBe(shown);
  });
});
