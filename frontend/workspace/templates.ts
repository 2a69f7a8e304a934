// Saved ROI layouts, kept in the persistent store as one JSON list.
import { readStoredText } from "../shell/persistentStore";
import type { Roi } from "./roi";

export const TEMPLATE_STORE_KEY = "fernhollow_roi_templates";

export interface RoiTemplate {
  name: string;
  rois: Roi[];
  defaultRadius: number;
  createdAt: number;
}

function isTemplate(value: unknown): value is RoiTemplate {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record["name"] === "string" &&
    Array.isArray(record["rois"]) &&
    typeof record["defaultRadius"] === "number" &&
    typeof record["createdAt"] === "number"
  );
}

/** The stored templates; a missing, unreadable or malformed store gives the empty list. */
export function readStoredTemplates(): RoiTemplate[] {
  const stored = readStoredText(TEMPLATE_STORE_KEY);
  if (stored === null) return [];
  try {
    const parsed: unknown = JSON.parse(stored);
    return Array.isArray(parsed) && parsed.every(isTemplate) ? parsed : [];
  } catch {
    return [];
  }
}
