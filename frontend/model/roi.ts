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
