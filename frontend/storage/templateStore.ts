// The saved ROI layouts in the persistent store: one JSON list under its key, read leniently.
import { assaySettingsFrom } from "../model/assay";
import { roiRecord, type RoiTemplate } from "../model/roi";
import { templateProblem, type RecordProblem } from "../model/templateChecks";
import { readStoredText, writeStoredText } from "./persistentStore";

export const TEMPLATE_STORE_KEY = "fernhollow_roi_templates";

/** A stored record left out, with its name when it has one. */
export interface RefusedTemplate {
  name: string | null;
  problem: RecordProblem;
}

export interface StoredTemplates {
  templates: RoiTemplate[];
  refused: RefusedTemplate[];
}

/** A copy of the template with exactly its fields, as it is stored; assay settings only when readable. */
function templateRecord({ name, rois, defaultRadius, createdAt, assay }: RoiTemplate): RoiTemplate {
  const settings = assaySettingsFrom(assay);
  return { name, rois: rois.map(roiRecord), defaultRadius, createdAt, ...(settings === null ? {} : { assay: settings }) };
}

function refusal(value: unknown, problem: RecordProblem): RefusedTemplate {
  const name = typeof value === "object" && value !== null ? (value as Record<string, unknown>)["name"] : undefined;
  return { name: typeof name === "string" && name.trim() !== "" ? name : null, problem };
}

/**
 * The stored templates. A missing, unreadable or unparsable store, or a value that is not a list,
 * gives the empty list; records that are not usable templates are left out and named in `refused`.
 */
export function readStoredTemplates(): StoredTemplates {
  const stored = readStoredText(TEMPLATE_STORE_KEY);
  let parsed: unknown = null;
  try {
    parsed = stored === null ? null : JSON.parse(stored);
  } catch {
    // Read as an empty store.
  }
  if (!Array.isArray(parsed)) return { templates: [], refused: [] };
  // Names are keys: of records sharing a name, the later one wins.
  const byName = new Map<string, RoiTemplate>();
  const refused: RefusedTemplate[] = [];
  for (const value of parsed as unknown[]) {
    const problem = templateProblem(value);
    if (problem !== null) refused.push(refusal(value, problem));
    else byName.set((value as RoiTemplate).name, templateRecord(value as RoiTemplate));
  }
  return { templates: [...byName.values()], refused };
}

/** Writes the whole list; false when the store refuses it (full, or not there). */
export function writeStoredTemplates(templates: readonly RoiTemplate[]): boolean {
  return writeStoredText(TEMPLATE_STORE_KEY, JSON.stringify(templates));
}
