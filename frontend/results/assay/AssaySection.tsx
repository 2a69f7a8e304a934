// The assay section under the results: the standards with their known amounts, the standard curve
// and the replicate groups with their normalisation and export.
import { useMemo } from "react";
import type { AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import type { RoiResult } from "../../engine-adapter/types";
import type { AssaySettings } from "../../model/assay";
import type { Roi } from "../../model/roi";
import type { Language } from "../../text/language";
import { rowTypes } from "../resultRows";
import { assayTextOf } from "./assayFormat";
import type { AssayEdits } from "./assayEdits";
import { assaySummary } from "./assaySummary";
import { CurvePanel } from "./CurvePanel";
import { GroupsPanel } from "./GroupsPanel";
import { StandardsPanel } from "./StandardsPanel";
import "../../style/results.css";
import "../../style/assay.css";

interface AssaySectionProps {
  lang: Language;
  engine: AnalysisEngine;
  results: readonly RoiResult[];
  labels: ReadonlyMap<number, string>;
  rois: readonly Roi[];
  settings: AssaySettings;
  edits: AssayEdits;
}

export function AssaySection({ lang, engine, results, labels, rois, settings, edits }: AssaySectionProps) {
  const types = useMemo(() => rowTypes(results, rois), [results, rois]);
  const summary = useMemo(() => assaySummary(engine, results, types, rois, settings), [engine, results, types, rois, settings]);
  return (
    <section className="assay-section" aria-label={assayTextOf(lang)("heading")}>
      <h2 className="results-heading__title">{assayTextOf(lang)("heading")}</h2>
      <StandardsPanel
        lang={lang}
        results={results}
        types={types}
        labels={labels}
        rois={rois}
        unit={settings.unit}
        curve={summary.curve}
        edits={edits}
      />
      <CurvePanel lang={lang} curve={summary.curve} unit={settings.unit} labels={labels} edits={edits} />
      <GroupsPanel
        lang={lang}
        rois={rois}
        labels={labels}
        summary={summary}
        unit={settings.unit}
        cvLimitPercent={settings.cvLimitPercent}
        controlGroup={settings.controlGroup}
        edits={edits}
      />
    </section>
  );
}
