// The standards panel: each standard ROI (★) with its signal and a field for its known amount, in the
// analysis's one unit; the residual once the curve is fitted.
import { useEffect, useState, type KeyboardEvent } from "react";
import type { RoiResult } from "../../engine-adapter/types";
import type { Roi } from "../../model/roi";
import type { Language } from "../../text/language";
import type { RowType } from "../resultRows";
import { assayTextOf, shownNumber, withUnit } from "./assayFormat";
import { AssayTable } from "./AssayTable";
import type { AssayEdits } from "./assayEdits";
import type { StandardCurve } from "./standardCurve";

const STANDARD_STAR = "★";

/** The typed amount: undefined for an empty field, NaN for text that is no amount. */
function typedAmount(typed: string): number | undefined {
  if (typed.trim() === "") return undefined;
  const value = Number(typed);
  return Number.isFinite(value) && value >= 0 ? value : NaN;
}

/** The amount field: it commits when it loses focus or on Enter, and follows undo and redo. */
function AmountField({ label, value, onCommit }: { label: string; value: number | undefined; onCommit(value: number | undefined): void }) {
  const [typed, setTyped] = useState(value === undefined ? "" : String(value));
  useEffect(() => setTyped(value === undefined ? "" : String(value)), [value]);
  const amount = typedAmount(typed);
  const commit = () => {
    if (!Number.isNaN(amount) && amount !== value) onCommit(amount);
  };
  const commitOnEnter = (event: KeyboardEvent) => {
    if (event.key === "Enter") commit();
  };
  return (
    <input
      className="assay-input assay-input--amount"
      inputMode="decimal"
      aria-label={label}
      aria-invalid={Number.isNaN(amount)}
      value={typed}
      onChange={(event) => setTyped(event.target.value)}
      onBlur={commit}
      onKeyDown={commitOnEnter}
    />
  );
}

interface StandardsPanelProps {
  lang: Language;
  results: readonly RoiResult[];
  types: readonly RowType[];
  labels: ReadonlyMap<number, string>;
  rois: readonly Roi[];
  unit: string;
  curve: StandardCurve;
  edits: AssayEdits;
}

export function StandardsPanel({ lang, results, types, labels, rois, unit, curve, edits }: StandardsPanelProps) {
  const standards = results.filter((_, index) => types[index] === "standard");
  const amountById = new Map(rois.map((roi) => [roi.id, roi.concentration]));
  const residualById = new Map(curve.points.map((point) => [point.id, point.residual]));
  const t = assayTextOf(lang);
  return (
    <div className="assay-panel">
      <h3 className="assay-panel__title">{t("standards")}</h3>
      <label className="assay-field">
        <span>{t("unit")}</span>
        <input
          className="assay-input"
          value={unit}
          placeholder={t("unitPlaceholder")}
          onChange={(event) => edits.settings({ unit: event.target.value })}
        />
      </label>
      {standards.length === 0 ? (
        <p className="assay-note">{t("noStandards")}</p>
      ) : (
        <AssayTable
          headers={["ROI", t("signal"), withUnit(t("amount"), unit), t("residual")]}
          rows={standards.map((result) => {
            const name = labels.get(result.id) ?? `#${result.id}`;
            return {
              key: result.id,
              name: `${name} ${STANDARD_STAR}`,
              nameClass: "assay-table__standard",
              cells: [
                { content: shownNumber(result.corrected) },
                {
                  content: (
                    <AmountField
                      label={`${t("amount")} ${name}`}
                      value={amountById.get(result.id)}
                      onCommit={(value) => edits.concentration(result.id, value)}
                    />
                  ),
                },
                { content: shownNumber(residualById.get(result.id)) },
              ],
            };
          })}
        />
      )}
      {standards.length > 0 && <p className="assay-note">{t("amountHint")}</p>}
    </div>
  );
}
