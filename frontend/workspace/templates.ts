// Saved ROI layouts, kept in the persistent store as one JSON list.
import { readStoredText, writeStoredText } from "../shell/persistentStore";
import type { Roi } from "./roi";

export const TEMPLATE_STORE_KEY = "fernhollow_roi_templates";

export interface RoiTemplate {
  name: string;
  rois: Roi[];
  defaultRadius: number;
  createdAt: number;
}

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
    (record["label"] === undefined || typeof record["label"] === "string")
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

/** A copy of the ROI with its own fields only. */
function roiRecord({ id, cx, cy, radius, type, label }: Roi): Roi {
  return label === undefined ? { id, cx, cy, radius, type } : { id, cx, cy, radius, type, label };
}

/** A copy of the template with exactly its four fields, as it is stored. */
function templateRecord({ name, rois, defaultRadius, createdAt }: RoiTemplate): RoiTemplate {
  return { name, rois: rois.map(roiRecord), defaultRadius, createdAt };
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

/** The name a typed text saves under: without leading and trailing white space; empty saves nothing. */
export function templateName(typed: string): string {
  return typed.trim();
}

/**
 * The list with a new template of `name` at its end, any earlier template of that name left out.
 * The template keeps copies of the ROIs, every field included.
 */
export function withSavedTemplate(
  templates: readonly RoiTemplate[],
  name: string,
  rois: readonly Roi[],
  defaultRadius: number,
  createdAt: number,
): RoiTemplate[] {
  const saved: RoiTemplate = { name, rois: rois.map(roiRecord), defaultRadius, createdAt };
  return [...withoutTemplate(templates, name), saved];
}

export function withoutTemplate(templates: readonly RoiTemplate[], name: string): RoiTemplate[] {
  return templates.filter((template) => template.name !== name);
}

/** A template's ROIs as a new list, in stored order, numbered 1, 2, …; every other field as stored. */
export function roisFromTemplate(template: RoiTemplate): Roi[] {
  return template.rois.map((roi, index) => ({ ...roi, id: index + 1 }));
}
