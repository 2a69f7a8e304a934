// WebKitGTK, the desktop program's web view, does much of the work of styling an element the first
// time it meets the element's combination of style rules: the results column, first shown by a
// detection, spent 150 ms and more styling a table of 96 rows, and a table of one row costs nearly as
// much as that the first time and next to nothing after. So once the engine is there, the column is
// drawn out of sight with one made-up result, laid out and removed, and the first real results find
// that work done.
import type { ReactElement } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { AnalysisEngine, Pause } from "../engine-adapter/AnalysisEngine";
import type { RoiResult } from "../engine-adapter/types";
import { DEFAULT_ASSAY_SETTINGS } from "../model/assay";
import type { Roi } from "../model/roi";
import { outOfSightBox } from "../ui/outOfSight";
import type { AssayEdits } from "./assay/assayEdits";
import { ExportBar } from "./ExportBar";
import { MeasuredResults } from "./ResultsColumn";
import { ResultsTable } from "./ResultsTable";

const ROI: Roi = { id: 1, cx: 10, cy: 10, radius: 5, type: "sample" };

const RESULT: RoiResult = {
  id: 1,
  type: "sample",
  mean: 120.5,
  integratedDensity: 9462.4,
  background: 200.25,
  corrected: 79.75,
  relativePercent: 100,
  saturated: false,
  saturatedPercent: 0,
  rawIntDen: 9462,
  ctcf: 6262.1,
  od: null,
};

/** What the table and the export bar show of no results. */
const NO_RESULTS = { lang: "zh-TW", results: [], types: [], labels: new Map<number, string>(), quantMode: "grayscale" } as const;

const NO_EDITS: AssayEdits = { settings: () => {}, concentration: () => {}, group: () => {}, ungroup: () => {} };

const column = (engine: AnalysisEngine, shown: { results: RoiResult[]; rois: Roi[]; assay: boolean }) => (
  <MeasuredResults
    lang="zh-TW"
    results={shown.results}
    rois={shown.rois}
    quantMode="grayscale"
    engine={engine}
    onSelectRoi={() => {}}
    assay={shown.assay ? { settings: DEFAULT_ASSAY_SETTINGS, edits: NO_EDITS } : undefined}
    technicalExpanded={false}
    onToggleTechnical={() => {}}
  />
);

/**
 * The column drawn in steps that each bring new styles (the table's header, the export bar, the rest
 * of the column's frame, a row, the assay section), so that no step holds the interface for long.
 */
const STEPS: Array<(engine: AnalysisEngine) => ReactElement> = [
  () => <ResultsTable {...NO_RESULTS} technicalExpanded={false} onSelect={() => {}} />,
  () => <ExportBar {...NO_RESULTS} />,
  (engine) => column(engine, { results: [], rois: [], assay: false }),
  (engine) => column(engine, { results: [RESULT], rois: [ROI], assay: false }),
  (engine) => column(engine, { results: [RESULT], rois: [ROI], assay: true }),
];

/**
 * Draws, lays out and removes one step of the column out of sight, within the calling task, so that
 * nothing else ever sees it.
 */
function rehearse(drawing: ReactElement): void {
  const box = outOfSightBox();
  box.style.width = "40rem";
  const root = createRoot(box, { identifierPrefix: "rehearsal-" });
  try {
    flushSync(() => root.render(drawing));
    void box.offsetHeight;
  } finally {
    root.unmount();
    box.remove();
  }
}

/** Rehearses the results column of one made-up result, a step per task, with `pause` waited for before each. */
export async function rehearseResultsColumn(engine: AnalysisEngine, pause: Pause): Promise<void> {
  for (const step of STEPS) {
    await pause();
    rehearse(step(engine));
  }
}
