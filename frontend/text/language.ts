/** The interface language: Traditional Chinese or English. */
export type Language = "zh-TW" | "en";

/** A text given in both languages where it is shown, outside the catalogue tables. */
export type Bilingual<T = string> = Record<Language, T>;
