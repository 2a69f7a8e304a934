/** The interface language: Traditional Chinese or English. */
export type Language = "zh-TW" | "en";
