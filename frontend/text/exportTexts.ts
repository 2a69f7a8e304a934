// Texts of the export buttons.
import type { Language } from "./language";

const zhTW = {
  copied: "已複製",
  apa: "複製 APA",
  csv: "下載 CSV",
};

export type ExportTextKey = keyof typeof zhTW;

const en: Record<ExportTextKey, string> = {
  copied: "Copied",
  apa: "Copy APA",
  csv: "Download CSV",
};

export const exportTexts: Record<Language, Record<ExportTextKey, string>> = { "zh-TW": zhTW, en };
