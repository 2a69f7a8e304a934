// Texts of the workbench frame and the update banner.
import type { Language } from "./language";

const zhTW = {
  title: "Maculon",
  subtitle: "在本機完成 dot blot 影像偵測、ROI 量化與結果匯出。",
  privacy: "影像與量化結果留在這台電腦",
  language: "English",
  themeLight: "亮色",
  themeDark: "深色",
  themeSwitchToLight: "切換至亮色主題",
  themeSwitchToDark: "切換至深色主題",
  workspace: "分析工作台",
  engine: "本機 WebAssembly 引擎",
  engineHint: "偵測與量化均在裝置上執行。",
  updateAvailable: "有新的 Maculon 版本",
  updateVersion: "版本",
  installAndRestart: "安裝並重啟",
  installing: "安裝中…",
};

export type ShellTextKey = keyof typeof zhTW;

const en: Record<ShellTextKey, string> = {
  title: "Maculon",
  subtitle: "Detect dots, quantify ROIs, and export results locally on your computer.",
  privacy: "Images and quantitative results stay on this computer",
  language: "繁體中文",
  themeLight: "Light",
  themeDark: "Dark",
  themeSwitchToLight: "Switch to light theme",
  themeSwitchToDark: "Switch to dark theme",
  workspace: "Analysis workspace",
  engine: "Local WebAssembly engine",
  engineHint: "Detection and quantification run on this device.",
  updateAvailable: "A new Maculon version is available",
  updateVersion: "Version",
  installAndRestart: "Install and restart",
  installing: "Installing…",
};

export const shellTexts: Record<Language, Record<ShellTextKey, string>> = { "zh-TW": zhTW, en };
