// Texts shown in one place only, each given in both languages beside the others of its view rather
// than in a catalogue table: the messages of auto-detection, the note on weak polarity evidence, the
// canvas's accessible name, the grid's count of skipped points, the notices of the templates and the
// sentences the results column puts together.
import type { Bilingual } from "./language";

/** Auto-detection asked for while the engine is loading. */
export const ENGINE_LOADING: Bilingual = {
  "zh-TW": "分析引擎載入中，請稍候。",
  en: "Analysis engine is still loading. Please wait.",
};

/** Auto-detection asked for after the engine module could not be loaded. */
export const ENGINE_ASSET_FAILURE: Bilingual = {
  "zh-TW": "無法載入本機分析引擎，請重新啟動 App。",
  en: "The local analysis engine could not be loaded; restart the app.",
};

/** Auto-detection asked for without an engine for any other reason. */
export const ENGINE_NOT_READY: Bilingual = {
  "zh-TW": "分析引擎尚未就緒。",
  en: "The analysis engine is not ready yet.",
};

/** An engine call of auto-detection failed. */
export const DETECTION_FAILED: Bilingual = {
  "zh-TW": "自動偵測失敗，請手動框選 ROI。",
  en: "Auto detect failed; please frame ROIs manually.",
};

/** Beside the polarity button when the membrane gives little evidence for the polarity chosen. */
export const POLARITY_WEAK_EVIDENCE: Bilingual = {
  "zh-TW": "極性證據不足，請確認是暗點還是亮點",
  en: "Weak evidence for this polarity — please check",
};

/** How many nodes Generate Grid left out and why; the margin band's can be kept with Margin 0. */
export const GRID_SKIPPED: Bilingual<(skipped: { nodes: number; marginBand: number; outsideImage: number }) => string> = {
  en: ({ nodes, marginBand, outsideImage }) => {
    const head = `${marginBand + outsideImage} of ${nodes} points skipped: `;
    if (outsideImage === 0) return `${head}in the margin band — set Margin to 0 to keep them`;
    if (marginBand === 0) return `${head}outside the image`;
    return `${head}${marginBand} in the margin band (set Margin to 0 to keep them), ${outsideImage} outside the image`;
  },
  "zh-TW": ({ nodes, marginBand, outsideImage }) => {
    const head = `${nodes} 個點中略過 ${marginBand + outsideImage} 個：`;
    if (outsideImage === 0) return `${head}位於邊界排除帶內；將「邊界排除」設為 0 即可保留`;
    if (marginBand === 0) return `${head}超出影像範圍`;
    return `${head}${marginBand} 個位於邊界排除帶內（將「邊界排除」設為 0 即可保留），${outsideImage} 個超出影像範圍`;
  },
};

/** Why a template record is refused, said after its name. */
export const TEMPLATE_PROBLEMS: Bilingual<Record<"malformed" | "radius" | "centre" | "too-many-rois", string>> = {
  en: {
    malformed: "not a complete template",
    radius: "a radius that is not a positive number",
    centre: "an ROI centre that is not a finite number",
    "too-many-rois": "more than 1,024 ROIs",
  },
  "zh-TW": {
    malformed: "不是完整的模板",
    radius: "半徑不是正數",
    centre: "ROI 中心不是有限數值",
    "too-many-rois": "超過 1,024 個 ROI",
  },
};

/** How many refused records a notice names; the rest are counted. */
const NAMED_REFUSALS = 3;

/** Saved templates left out when the store was read: how many, then the first few by name and reason. */
export const TEMPLATES_LEFT_OUT: Bilingual<(refused: ReadonlyArray<{ name: string | null; reason: string }>) => string> = {
  en: (refused) => {
    const named = refused.slice(0, NAMED_REFUSALS).map(({ name, reason }) => `${name === null ? "an unnamed one" : `"${name}"`} (${reason})`);
    const more = refused.length > NAMED_REFUSALS ? `, and ${refused.length - NAMED_REFUSALS} more` : "";
    const count = refused.length === 1 ? "1 saved template was" : `${refused.length} saved templates were`;
    return `${count} left out, as they cannot be used: ${named.join(", ")}${more}.`;
  },
  "zh-TW": (refused) => {
    const named = refused.slice(0, NAMED_REFUSALS).map(({ name, reason }) => `${name === null ? "未命名模板" : `「${name}」`}（${reason}）`);
    const more = refused.length > NAMED_REFUSALS ? `，以及其他 ${refused.length - NAMED_REFUSALS} 個` : "";
    return `已略過 ${refused.length} 個無法使用的已保存模板：${named.join("、")}${more}。`;
  },
};

/** A template that was not saved, and why. */
export const TEMPLATE_NOT_SAVED: Bilingual<(name: string, reason: string) => string> = {
  en: (name, reason) => `Template "${name}" was not saved: ${reason}.`,
  "zh-TW": (name, reason) => `模板「${name}」未保存：${reason}。`,
};

/** Why a template was not saved when the store refused to keep it. */
export const TEMPLATE_STORE_REFUSED: Bilingual = {
  en: "the storage is full or unavailable",
  "zh-TW": "儲存空間已滿或無法使用",
};

/** The accessible name of the canvas. */
export const CANVAS_NAME: Bilingual = {
  "zh-TW": "Dot blot 影像與 ROI 編輯畫布",
  en: "Dot blot image and ROI editing canvas",
};

/** The sentence around the list of highest-signal ROIs under the results table. */
export const TOP_LIST_SENTENCE: Bilingual<{ before: string; after: string }> = {
  en: {
    before: "Highest-signal ROIs: ",
    after:
      ". If they align with visible dark or light dots, treat them as true signal; otherwise check ROI placement, debris, or grid anchoring.",
  },
  "zh-TW": {
    before: "目前訊號最高的 ROI：",
    after: "。若這些 ROI 對準可見深色或亮色斑點，應判讀為真實訊號；若沒有對準，請檢查 ROI 位置、沾污或格線兩點定位。",
  },
};

/** What follows the saturated percentage in the saturation mark's tooltip. */
export const SATURATED_SUFFIX: Bilingual = { en: "% saturated", "zh-TW": "% 已飽和" };
