// Texts of batch mode.
import type { Language } from "./language";

const zhTW = {
  title: "批次模式",
  back: "← 返回單張影像",
  layoutRois: "個 ROI 的配置套用到每張影像",
  noLayout: "請先在工作影像上放置 ROI（格線、範本或手動），批次模式會把這個配置套用到每張影像。",
  choose: "📂 選擇影像…",
  dropHint: "或把多張 PNG、JPEG、TIFF 影像拖放到這裡",
  noImages: "尚未加入影像",
  strip: "批次影像",
  progress: "批次量化進度",
  processed: "張影像已處理",
  waiting: "等待中",
  quantifying: "量化中",
  done: "完成",
  failed: "失敗",
  engine: "分析引擎無法量化這個影像",
  previous: "← 上一張",
  next: "下一張 →",
  reanchor: "📍 重新定位",
  reanchorHint: "點擊第一個 ROI 的新位置",
  resetPosition: "↺ 還原位置",
  offset: "配置位移",
  moveHint: "拖曳可移動整個配置；方向鍵微調 1 像素，Shift＋方向鍵 10 像素；只影響這張影像。",
  layoutOn: "這張影像上的 ROI 配置",
  download: "⬇️ 下載合併 CSV",
  save: "🗂 儲存批次分析",
};

export type BatchTextKey = keyof typeof zhTW;

const en: Record<BatchTextKey, string> = {
  title: "Batch mode",
  back: "← Back to single image",
  layoutRois: "ROIs in the layout applied to every image",
  noLayout: "Place ROIs on the working image first (grid, template or by hand); batch mode applies that layout to every image.",
  choose: "📂 Choose images\u2026",
  dropHint: "or drop PNG, JPEG and TIFF images here",
  noImages: "No images added yet",
  strip: "Batch images",
  progress: "Batch quantification progress",
  processed: "images processed",
  waiting: "Waiting",
  quantifying: "Quantifying",
  done: "Done",
  failed: "Failed",
  engine: "The analysis engine could not quantify this image",
  previous: "← Previous",
  next: "Next →",
  reanchor: "📍 Re-anchor",
  reanchorHint: "Click the new position of the first ROI",
  resetPosition: "↺ Reset position",
  offset: "Layout offset",
  moveHint: "Drag to move the whole layout; arrow keys nudge it by 1 pixel, Shift + arrow by 10; only this image changes.",
  layoutOn: "ROI layout on this image",
  download: "⬇️ Download combined CSV",
  save: "🗂 Save batch analysis",
};

export const batchTexts: Record<Language, Record<BatchTextKey, string>> = { "zh-TW": zhTW, en };
