// The quantification run: the results of the current ROI list and settings, from one engine call
// per change of its inputs. The grey raster stays in engine memory from one call to the next.
import { keptInEngine, type AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import type { GrayImage, Polarity, QuantSettings, RoiResult } from "../engine-adapter/types";
import type { Roi } from "../model/roi";
import { mergedResults, remeasuredPositions } from "./remeasurement";

export interface QuantificationInputs {
  grayImage: GrayImage | null;
  rois: readonly Roi[];
  polarity: Polarity;
  settings: QuantSettings;
  engine: AnalysisEngine | null;
}

const NO_RESULTS: readonly RoiResult[] = [];

/** Measures `rois` with the other inputs; an engine error is reported as one line and gives no results. */
function measure(
  { grayImage, polarity, settings, engine }: QuantificationInputs,
  rois: readonly Roi[],
  reportFailure: (line: string) => void,
): readonly RoiResult[] {
  if (grayImage === null || engine === null) return NO_RESULTS;
  try {
    return engine.quantify(keptInEngine(grayImage.gray), grayImage.width, grayImage.height, rois, polarity, settings);
  } catch (error) {
    reportFailure(`Quantification failed: ${String(error)}`);
    return NO_RESULTS;
  }
}

/** The results of one run; an engine error is reported as one line and gives no results. */
export function quantify(inputs: QuantificationInputs, reportFailure: (line: string) => void): readonly RoiResult[] {
  if (inputs.rois.length === 0) return NO_RESULTS;
  return measure(inputs, inputs.rois, reportFailure);
}

/** Whether everything but the ROI list is the same. */
function sameSurroundings(a: QuantificationInputs, b: QuantificationInputs): boolean {
  return (
    a.grayImage === b.grayImage &&
    a.polarity === b.polarity &&
    a.engine === b.engine &&
    a.settings.quantMode === b.settings.quantMode &&
    a.settings.backgroundMethod === b.settings.backgroundMethod &&
    a.settings.rollingBallRadius === b.settings.rollingBallRadius &&
    a.settings.saturationWarnPercent === b.settings.saturationWarnPercent
  );
}

interface Run {
  inputs: QuantificationInputs;
  results: readonly RoiResult[];
}

/**
 * The results of `inputs` from the previous run when only a few ROIs changed since (a drag moves
 * one): those are measured again and merged; null when a run over the whole list is due.
 */
function rerunChanged(previous: Run, inputs: QuantificationInputs, reportFailure: (line: string) => void): readonly RoiResult[] | null {
  if (!sameSurroundings(previous.inputs, inputs) || previous.results.length !== previous.inputs.rois.length) return null;
  const positions = remeasuredPositions(previous.inputs.rois, inputs.rois);
  // Beyond half the list, one call over the whole list costs no more.
  if (positions === null || positions.length > inputs.rois.length / 2) return null;
  if (positions.length === 0) return previous.results;
  const measured = measure(inputs, positions.map((position) => inputs.rois[position] as Roi), reportFailure);
  return measured.length === positions.length ? mergedResults(previous.results, positions, measured) : NO_RESULTS;
}

/** Whether `run` was made with `inputs`: the same ROI list and surroundings. */
function madeWith(run: Run | null, inputs: QuantificationInputs): run is Run {
  return run !== null && run.inputs.rois === inputs.rois && sameSurroundings(run.inputs, inputs);
}

/**
 * The latest run of all runs: the results table and the restore copy ask for the same inputs after
 * each change, and the one that asks second takes the results of the first.
 */
let latestOfAll: Run | null = null;

/**
 * A run that keeps its latest inputs and results: asked again with the same inputs (the table
 * redrawn for another reason, such as a language switch, or another run that has just measured
 * them) it answers without calling the engine, and when only some ROIs changed (a drag) it measures
 * only those. ROI lists are values, so a changed list is a different list.
 */
export function createQuantificationRun(reportFailure: (line: string) => void = console.error) {
  let latest: Run | null = null;
  return (inputs: QuantificationInputs): readonly RoiResult[] => {
    if (!madeWith(latest, inputs)) {
      const results = madeWith(latestOfAll, inputs)
        ? latestOfAll.results
        : (latest !== null && rerunChanged(latest, inputs, reportFailure)) || quantify(inputs, reportFailure);
      latest = { inputs, results };
      latestOfAll = latest;
    }
    return latest.results;
  };
}
