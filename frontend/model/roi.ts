// The page's shared records: the ROI and the saved ROI layout (template).
import type { AssaySettings } from "./assay";

/** One circular region of interest, in working-image pixels. */
export interface Roi {
  /** Unique within its list; not necessarily consecutive. */
  id: number;
  cx: number;
  cy: number;
  radius: number;
  type: "sample" | "standard";
  /** Set by grid generation (such as "A1"); drawn instead of the id when present. */
  label?: string;
  /** A standard's known amount, in the analysis's one unit (AssaySettings.unit); at least 0. */
  concentration?: number;
  /** The name of the replicate group the ROI belongs to. */
  group?: string;
}

/** A saved ROI layout, kept in the persistent store under its name. */
export interface RoiTemplate {
  name: string;
  rois: Roi[];
  defaultRadius: number;
  createdAt: number;
  /** How the standards and groups are read; templates saved before it existed have none. */
  assay?: AssaySettings;
}

/** A copy of the ROI with its own fields only; an optional field is present only when set. */
export function roiRecord({ id, cx, cy, radius, type, label, concentration, group }: Roi): Roi {
  return {
    id,
    cx,
    cy,
    radius,
    type,
    ...(label === undefined ? {} : { label }),
    ...(concentration === undefined ? {} : { concentration }),
    ...(group === undefined ? {} : { group }),
  };
}
