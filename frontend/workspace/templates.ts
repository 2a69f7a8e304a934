// Saving, loading and deleting ROI templates: lists are values, every change builds a new list.
import { assaySettingsRecord, isDefaultAssay, type AssaySettings } from "../model/assay";
import { roiRecord, type Roi, type RoiTemplate } from "../model/roi";

/** The name a typed text saves under: without leading and trailing white space; empty saves nothing. */
export function templateName(typed: string): string {
  return typed.trim();
}

/**
 * The list with a new template of `name` at its end, any earlier template of that name left out.
 * The template keeps copies of the ROIs, every field included, and of the assay settings unless
 * they are the defaults (so a template of a plain analysis is stored as it always was).
 */
export function withSavedTemplate(
  templates: readonly RoiTemplate[],
  name: string,
  rois: readonly Roi[],
  defaultRadius: number,
  createdAt: number,
  assay?: AssaySettings,
): RoiTemplate[] {
  const saved: RoiTemplate = {
    name,
    rois: rois.map(roiRecord),
    defaultRadius,
    createdAt,
    ...(assay === undefined || isDefaultAssay(assay) ? {} : { assay: assaySettingsRecord(assay) }),
  };
  return [...withoutTemplate(templates, name), saved];
}

export function withoutTemplate(templates: readonly RoiTemplate[], name: string): RoiTemplate[] {
  return templates.filter((template) => template.name !== name);
}

/** A template's ROIs as a new list, in stored order, numbered 1, 2, …; every other field as stored. */
export function roisFromTemplate(template: RoiTemplate): Roi[] {
  return template.rois.map((roi, index) => ({ ...roi, id: index + 1 }));
}
