// The page's shared records: the ROI and the saved ROI layout (template).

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
}

/** A saved ROI layout, kept in the persistent store under its name. */
export interface RoiTemplate {
  name: string;
  rois: Roi[];
  defaultRadius: number;
  createdAt: number;
}

/** A copy of the ROI with its own fields only. */
export function roiRecord({ id, cx, cy, radius, type, label }: Roi): Roi {
  return label === undefined ? { id, cx, cy, radius, type } : { id, cx, cy, radius, type, label };
}
