// Test fixture: result records and ROIs with chosen values.
import type { RoiResult } from "../engine-adapter/types";
import type { Roi } from "../workspace/roi";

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

export function roi(id: number, fields: Partial<Roi> = {}): Roi {
  return { id, cx: 40 * id, cy: 40, radius: 10, type: "sample", ...fields };
}
