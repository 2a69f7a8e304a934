// The quantification run: the results of the current ROI list and settings, from one engine call
// per change of its inputs. The grey raster stays in engine memory from one call to the next.
import { keptInEngine, type AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import type { GrayImage, Polarity, QuantSettings, RoiResult } from "../engine-adapter/types";
import type { Roi } from "../model/roi";

export interface QuantificationInputs {
  grayImage: GrayImage | null;
  rois: readonly Roi[];
  polarity: Polarity;
  settings: QuantSettings;
  engine: AnalysisEngine | null;
}

const NO_RESULTS: readonly RoiResult[] = [];

/** The results of one run; an engine error is reported as one line and gives no results. */
export function quantify(
  { grayImage, rois, polarity, settings, engine }: QuantificationInputs,
  reportFailure: (line: string) => void,
): readonly RoiResult[] {
  if (grayImage === null || rois.length === 0 || engine === null) return NO_RESULTS;
  try {
    return engine.quantify(keptInEngine(grayImage.gray), grayImage.width, grayImage.height, rois, polarity, settings);
  } catch (error) {
    reportFailure(`Quantification failed: ${String(error)}`);
    return NO_RESULTS;
  }
}

function sameInputs(a: QuantificationInputs, b: QuantificationInputs): boolean {
  return (
    a.grayImage === b.grayImage &&
    a.rois === b.rois &&
    a.polarity === b.polarity &&
    a.engine === b.engine &&
    a.settings.quantMode === b.settings.quantMode &&
    a.settings.backgroundMethod === b.settings.backgroundMethod &&
    a.settings.rollingBallRadius === b.settings.rollingBallRadius &&
    a.settings.saturationWarnPercent === b.settings.saturationWarnPercent
  );
}

/**
 * A run that keeps its latest inputs and results: asked again with the same inputs (the table
 * redrawn for another reason, such as a language switch) it answers without calling the engine.
 * ROI lists are values, so a changed list is a different list.
 */
export function createQuantificationRun(reportFailure: (line: string) => void = console.error) {
  let latest: { inputs: QuantificationInputs; results: readonly RoiResult[] } | null = null;
  return (inputs: QuantificationInputs): readonly RoiResult[] => {
    if (latest === null || !sameInputs(latest.inputs, inputs)) {
      latest = { inputs, results: quantify(inputs, reportFailure) };
    }
    return latest.results;
  };
}
