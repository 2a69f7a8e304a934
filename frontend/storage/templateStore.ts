// The saved ROI layouts in the persistent store: one JSON list under its key, read leniently.
import { assaySettingsFrom } from "../model/assay";
import { roiRecord, type Roi, type RoiTemplate } from "../model/roi";
import { readStoredText, writeStoredText } from "./persistentStore";

export const TEMPLATE_STORE_KEY = "fernhollow_roi_templates";

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function isRoi(value: unknown): value is Roi {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    isFiniteNumber(record["id"]) &&
    isFiniteNumber(record["cx"]) &&
    isFiniteNumber(record["cy"]) &&
    isFiniteNumber(record["radius"]) &&
    (record["type"] === "sample" || record["type"] === "standard") &&
    (record["label"] === undefined || typeof record["label"] === "string") &&
    (record["concentration"] === undefined || (isFiniteNumber(record["concentration"]) && record["concentration"] >= 0)) &&
    (record["group"] === undefined || (typeof record["group"] === "string" && record["group"] !== ""))
  );
}

function isTemplate(value: unknown): value is RoiTemplate {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record["name"] === "string" &&
    record["name"].trim() !== "" &&
    Array.isArray(record["rois"]) &&
    record["rois"].every(isRoi) &&
    isFiniteNumber(record["defaultRadius"]) &&
    isFiniteNumber(record["createdAt"])
  );
}

/** A copy of the template with exactly its fields, as it is stored; assay settings only when readable. */
function templateRecord({ name, rois, defaultRadius, createdAt, assay }: RoiTemplate): RoiTemplate {
  const settings = assaySettingsFrom(assay);
  return { name, rois: rois.map(roiRecord), defaultRadius, createdAt, ...(settings === null ? {} : { assay: settings }) };
}

/**
 * The stored templates. A missing, unreadable or unparsable store, or a value that is not a list,
 * gives the empty list; records that are not whole templates are left out.
 */
export function readStoredTemplates(): RoiTemplate[] {
  const stored = readStoredText(TEMPLATE_STORE_KEY);
  if (stored === null) return [];
  try {
    const parsed: unknown = JSON.parse(stored);
    if (!Array.isArray(parsed)) return [];
    // Names are keys: of records sharing a name, the later one wins.
    const byName = new Map(parsed.filter(isTemplate).map((template) => [template.name, templateRecord(template)]));
    return [...byName.values()];
  } catch {
    return [];
  }
}

export function writeStoredTemplates(templates: readonly RoiTemplate[]): void {
  writeStoredText(TEMPLATE_STORE_KEY, JSON.stringify(templates));
}
