// The interface text catalogue: five tables, each indexed by language and then by key.
import { assayTexts, type AssayTextKey } from "./assayTexts";
import { errorTexts, type ErrorTextKey } from "./errorTexts";
import { exportTexts, type ExportTextKey } from "./exportTexts";
import type { Language } from "./language";
import { shellTexts, type ShellTextKey } from "./shellTexts";
import { toolTexts, type ToolTextKey } from "./toolTexts";

export const catalogue = {
  tool: toolTexts,
  shell: shellTexts,
  error: errorTexts,
  export: exportTexts,
  assay: assayTexts,
};

export type TextTable = keyof typeof catalogue;

interface TextKeys {
  tool: ToolTextKey;
  shell: ShellTextKey;
  error: ErrorTextKey;
  export: ExportTextKey;
  assay: AssayTextKey;
}

/** The text of `key` in `table` for `language`; a plain two-level look-up without fallback. */
export function text<T extends TextTable>(table: T, language: Language, key: TextKeys[T]): string {
  const texts: Record<string, string> = catalogue[table][language];
  return texts[key] as string;
}
