// The results column of the workspace: the latest results of the quantification run as a table,
// with its heading, definitions, diagnostics line and export bar; an empty panel without results.
import { useState } from "react";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import type { AssaySettings } from "../model/assay";
import { AssaySection } from "./assay/AssaySection";
import type { AssayEdits } from "./assay/assayEdits";
import { ExportBar } from "./ExportBar";
import { ResultsTable, TECHNICAL_GROUP_ID } from "./ResultsTable";
import type { QuantMode, RoiResult } from "../engine-adapter/types";
import type { QuantificationInputs } from "./quantificationRun";
import { diagnosticsLine, labelMap, rowTypes, topSignalList } from "./resultRows";
import { useQuantificationRun } from "./useQuantificationRun";
import "../style/results.css";

const FULL_WIDTH_COLON = "：";

interface ResultsColumnProps {
  lang: Language;
  /** What is measured: the ROI list (with its labels and types), the raster, polarity, settings and engine. */
  inputs: QuantificationInputs;
  /** Choosing a row selects its ROI. */
  onSelectRoi(id: number): void;
  /** The assay settings and what may change them; without them the column ends at the export bar. */
  assay?: { settings: AssaySettings; edits: AssayEdits } | undefined;
}

export function ResultsColumn({ lang, inputs, onSelectRoi, assay }: ResultsColumnProps) {
  const results = useQuantificationRun(inputs);
  // Kept here, so that the choice outlives a moment without results.
  const [technicalExpanded, setTechnicalExpanded] = useState(false);
  if (results.length === 0) {
    return (
      <section className="results-column">
        <div className="results-empty">{text("tool", lang, "noImage")}</div>
      </section>
    );
  }
  return (
    <MeasuredResults
      lang={lang}
      results={results}
      rois={inputs.rois}
      quantMode={inputs.settings.quantMode}
      engine={inputs.engine}
      onSelectRoi={onSelectRoi}
      assay={assay}
      technicalExpanded={technicalExpanded}
      onToggleTechnical={() => setTechnicalExpanded((expanded) => !expanded)}
    />
  );
}

interface MeasuredResultsProps extends Pick<ResultsColumnProps, "lang" | "onSelectRoi" | "assay">, Pick<QuantificationInputs, "rois" | "engine"> {
  results: readonly RoiResult[];
  quantMode: QuantMode;
  /** Whether the technical columns are shown. */
  technicalExpanded: boolean;
  onToggleTechnical(): void;
}

/** The column for results at hand: one row per result, in the order of `rois`' records. */
export function MeasuredResults(props: MeasuredResultsProps) {
  const { lang, results, rois, quantMode, engine, onSelectRoi, assay, technicalExpanded, onToggleTechnical } = props;
  const labels = labelMap(rois);
  const types = rowTypes(results, rois);
  return (
    <section className="results-column">
      <div className="results-heading">
        <h2 className="results-heading__title">{text("tool", lang, "results")}</h2>
        <button
          type="button"
          className="results-heading__toggle"
          aria-expanded={technicalExpanded}
          aria-controls={TECHNICAL_GROUP_ID}
          onClick={onToggleTechnical}
        >
          {text("tool", lang, technicalExpanded ? "hideTechnical" : "showTechnical")}
        </button>
      </div>
      <div className="results-definitions" role="note">
        <p>
          <strong>{text("tool", lang, "signal")}</strong>
          {FULL_WIDTH_COLON}
          {text("tool", lang, "signalHint")}
        </p>
        <p>
          <strong>{text("tool", lang, "relative")}</strong>
          {FULL_WIDTH_COLON}
          {text("tool", lang, "relativeHint")}
        </p>
      </div>
      <div className="results-table-scroll">
        <ResultsTable
          lang={lang}
          results={results}
          types={types}
          labels={labels}
          quantMode={quantMode}
          technicalExpanded={technicalExpanded}
          onSelect={onSelectRoi}
        />
      </div>
      <p className="results-diagnostics" role="note">
        {diagnosticsLine(text("tool", lang, "signalDiagnostic"), topSignalList(results, types, labels), lang)}
      </p>
      <ExportBar lang={lang} results={results} types={types} labels={labels} quantMode={quantMode} />
      {assay !== undefined && engine !== null && (
        <AssaySection
          lang={lang}
          engine={engine}
          results={results}
          labels={labels}
          rois={rois}
          settings={assay.settings}
          edits={assay.edits}
        />
      )}
    </section>
  );
}
