// Texts of the error card that replaces a workspace that failed to draw.
import type { Language } from "./language";

const zhTW = {
  title: "工具發生錯誤",
  desc: "計算過程中遇到非預期的問題。請重新整理頁面或嘗試不同的輸入資料。",
  retry: "重試",
};

export type ErrorTextKey = keyof typeof zhTW;

const en: Record<ErrorTextKey, string> = {
  title: "Tool Error",
  desc: "An unexpected error occurred during calculation. Please refresh the page or try different input data.",
  retry: "Retry",
};

export const errorTexts: Record<Language, Record<ErrorTextKey, string>> = { "zh-TW": zhTW, en };
