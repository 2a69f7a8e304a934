// Whether a value can be used as an ROI or a template: a record whose geometry cannot be drawn or
// measured (a radius that is not a positive number, a centre off any finite position) or that holds
// more ROIs than detection ever places is refused whole. Fields beyond the known ones are let through.
/** The most ROIs a template may hold, as many as auto-detection can place. */
export const MAX_TEMPLATE_ROIS = 1024;

/** Why a record is refused. */
export type RecordProblem = "malformed" | "radius" | "centre" | "too-many-rois";

type Fields = Record<string, unknown>;

const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const isRadius = (value: unknown): boolean => isFiniteNumber(value) && value > 0;

/** What keeps `value` from being an ROI; null for a usable ROI. */
export function roiProblem(value: unknown): RecordProblem | null {
  if (!isFields(value)) return "malformed";
  const { id, cx, cy, radius, type, label, concentration, group } = value;
  if (
    !isFiniteNumber(id) ||
    (type !== "sample" && type !== "standard") ||
    (label !== undefined && typeof label !== "string") ||
    (concentration !== undefined && !(isFiniteNumber(concentration) && concentration >= 0)) ||
    (group !== undefined && (typeof group !== "string" || group === ""))
  ) {
    return "malformed";
  }
  if (!isFiniteNumber(cx) || !isFiniteNumber(cy)) return "centre";
  return isRadius(radius) ? null : "radius";
}

/** What keeps `value` from being a template; null for a usable template. */
export function templateProblem(value: unknown): RecordProblem | null {
  if (!isFields(value)) return "malformed";
  const { name, rois, defaultRadius, createdAt } = value;
  if (typeof name !== "string" || name.trim() === "" || !Array.isArray(rois) || !isFiniteNumber(createdAt)) return "malformed";
  // Counted before anything is looked at inside, so that a huge record costs nothing more.
  if (rois.length > MAX_TEMPLATE_ROIS) return "too-many-rois";
  for (const roi of rois) {
    const problem = roiProblem(roi);
    if (problem !== null) return problem;
  }
  return isRadius(defaultRadius) ? null : "radius";
}
