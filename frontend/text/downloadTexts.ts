// The message shown when the window could not save a download, in both languages.
import type { Bilingual } from "./language";

/** A download the window could not save: its name (empty when unknown) and the window's reason. */
export const DOWNLOAD_FAILED: Bilingual<(fileName: string, reason: string) => string> = {
  en: (fileName, reason) =>
    `${fileName === "" ? "The download" : `"${fileName}"`} could not be saved to the Downloads folder${reason === "" ? "" : ` (${reason})`}. Check that the folder exists and can be written to, then try again.`,
  "zh-TW": (fileName, reason) =>
    `${fileName === "" ? "下載的檔案" : `「${fileName}」`}無法儲存到「下載」資料夾${reason === "" ? "" : `（${reason}）`}。請確認該資料夾存在且可寫入後再試一次。`,
};

/** The button that closes the message. */
export const DISMISS: Bilingual = { en: "Dismiss", "zh-TW": "關閉" };
