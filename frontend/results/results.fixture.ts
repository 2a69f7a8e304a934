// Test fixture: result records, ROIs and quantification inputs with chosen values.
import type { RoiResult } from "../engine-adapter/types";
import type { Roi } from "../model/roi";
import type { QuantificationInputs } from "./quantificationRun";

/** A sample's record; every field not given is 0, `od` is absent. */
export function resultRecord(id: number, fields: Partial<RoiResult> = {}): RoiResult {
  return {
    id,
    type: "sample",
    mean: 0,
    integratedDensity: 0,
    background: 0,
    corrected: 0,
    relativePercent: 0,
    saturated: false,
    saturatedPercent: 0,
    rawIntDen: 0,
    ctcf: 0,
    od: null,
    ...fields,
  };
}

/** ROI 1 measured on a dot of 100 on a membrane of 200 under radius 10 (317 pixels), with `fields` changed. */
export function measuredDot(fields: Partial<RoiResult> = {}): RoiResult {
  return resultRecord(1, {
    mean: 100,
    integratedDensity: 31700,
    background: 200,
    corrected: 100,
    relativePercent: 100,
    rawIntDen: 31700,
    ctcf: -31700,
    od: 0.40654,
    ...fields,
  });
}

export function roi(id: number, fields: Partial<Roi> = {}): Roi {
  return { id, cx: 40 * id, cy: 40, radius: 10, type: "sample", ...fields };
}

/** Inputs of a run on dark spots, measuring grey levels against the annular ring, with `fields` changed. */
export function runInputs(fields: Pick<QuantificationInputs, "grayImage" | "rois" | "engine"> & Partial<QuantificationInputs>): QuantificationInputs {
  return {
    polarity: "dark-on-light",
    settings: { quantMode: "grayscale", backgroundMethod: "annular", rollingBallRadius: 30, saturationWarnPercent: 5 },
    ...fields,
  };
}
