// Texts of the analysis files, the restore offer and the annotated image, in both languages.
import type { Language } from "./language";

const zhTW = {
  save: "🗂 儲存分析",
  open: "📂 開啟分析",
  annotated: "🖼 匯出標註圖",
  saveDialog: "儲存分析",
  openDialog: "開啟分析",
  annotatedDialog: "匯出標註圖",
  saved: "分析已儲存。",
  annotatedSaved: "標註圖與設定已匯出。",
  restoreOffer: "上次的分析尚未儲存：",
  restore: "還原",
  startEmpty: "重新開始",
  refusedDamaged: "無法開啟：檔案已損壞或不完整。",
  refusedForeign: "無法開啟：這不是 Maculon 分析檔。",
  refusedNewer: "無法開啟：這個分析檔來自較新版本的 Maculon，請先更新。",
  refusedMissingImage: "無法開啟：分析檔中缺少原始影像。",
  refusedHashMismatch: "無法開啟：原始影像與其記錄的 SHA-256 不符，檔案可能已被更改。",
  refusedSeveralImages: "無法開啟：這個分析檔包含多張影像，此處只能開啟單張影像的分析。",
  refusedEngineNotReady: "無法開啟：分析引擎尚未就緒，請稍後再試。",
  refusedImageUnreadable: "無法開啟：分析檔中的影像無法讀取。",
  refusedResultsDiffer: "無法開啟：重新計算的結果與儲存的結果不一致。",
  failedFile: "無法讀寫檔案：",
  currentKept: "目前的工作未受影響。",
};

export type AnalysisTextKey = keyof typeof zhTW;

const en: Record<AnalysisTextKey, string> = {
  save: "🗂 Save analysis",
  open: "📂 Open analysis",
  annotated: "🖼 Export annotated image",
  saveDialog: "Save analysis",
  openDialog: "Open analysis",
  annotatedDialog: "Export annotated image",
  saved: "Analysis saved.",
  annotatedSaved: "Annotated image and settings exported.",
  restoreOffer: "An unsaved analysis from last time:",
  restore: "Restore",
  startEmpty: "Start empty",
  refusedDamaged: "Cannot open: the file is damaged or incomplete.",
  refusedForeign: "Cannot open: this is not a Maculon analysis file.",
  refusedNewer: "Cannot open: this analysis comes from a newer version of Maculon; please update first.",
  refusedMissingImage: "Cannot open: the original image is missing from the analysis file.",
  refusedHashMismatch: "Cannot open: the original image does not match its recorded SHA-256; the file may have been altered.",
  refusedSeveralImages: "Cannot open: this analysis holds several images; only single-image analyses open here.",
  refusedEngineNotReady: "Cannot open: the analysis engine is not ready yet; please try again in a moment.",
  refusedImageUnreadable: "Cannot open: the image in the analysis file cannot be read.",
  refusedResultsDiffer: "Cannot open: the recomputed results differ from the saved results.",
  failedFile: "The file could not be written or read: ",
  currentKept: "Your current work is unchanged.",
};

export const analysisTexts: Record<Language, Record<AnalysisTextKey, string>> = { "zh-TW": zhTW, en };

export function analysisText(lang: Language, key: AnalysisTextKey): string {
  return analysisTexts[lang][key];
}
