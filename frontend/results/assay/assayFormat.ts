// How the assay section writes: its texts, and numbers in the results' format, "—" where a value does not apply.
import type { AssayTextKey } from "../../text/assayTexts";
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import { formatNumber } from "../formatNumber";

export const NO_VALUE = "—";

export function shownNumber(value: number | undefined): string {
  return value === undefined || !Number.isFinite(value) ? NO_VALUE : formatNumber(value);
}

/** A curve parameter or R², to five significant digits. */
export function shownParameter(value: number): string {
  return Number.isFinite(value) ? String(Number(value.toPrecision(5))) : NO_VALUE;
}

/** A value with its uncertainty: "12.5 ± 0.3", or the value alone when the uncertainty does not apply. */
export function withUncertainty(value: number | undefined, uncertainty: number | undefined): string {
  const shown = shownNumber(value);
  return shown === NO_VALUE || uncertainty === undefined || !Number.isFinite(uncertainty) ? shown : `${shown} ± ${formatNumber(uncertainty)}`;
}

/** The look-up of the assay texts in one language. */
export function assayTextOf(lang: Language): (key: AssayTextKey) => string {
  return (key) => text("assay", lang, key);
}

/** A column or axis title with the analysis's unit after it, when there is one. */
export function withUnit(title: string, unit: string): string {
  return unit === "" ? title : `${title} (${unit})`;
}
