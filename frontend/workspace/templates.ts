// Saving, loading and deleting ROI templates: lists are values, every change builds a new list.
import { assaySettingsRecord, isDefaultAssay, type AssaySettings } from "../model/assay";
import { roiRecord, type Roi, type RoiTemplate } from "../model/roi";
import { templateProblem, type RecordProblem } from "../model/templateChecks";
import type { RefusedTemplate } from "../storage/templateStore";

/**
 * What the template row tells the user: stored records left out when the store was read, or a
 * template that was not saved (refused, or not kept by the store).
 */
export type TemplateNotice =
  | { kind: "left-out"; refused: RefusedTemplate[] }
  | { kind: "not-saved"; name: string; problem: RecordProblem | "store-refused" };

/** The notice for stored records left out; none when every record was usable. */
export function leftOutNotice(refused: RefusedTemplate[]): TemplateNotice | null {
  return refused.length === 0 ? null : { kind: "left-out", refused };
}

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

/**
 * Saving the ROIs under `name`: the new list once `store` has kept it; otherwise the list as it was,
 * stored nothing, and the notice why (a template that cannot be used, or a store that refused it).
 */
export function saveTemplateStored(
  templates: RoiTemplate[],
  name: string,
  rois: readonly Roi[],
  defaultRadius: number,
  createdAt: number,
  assay: AssaySettings,
  store: (list: RoiTemplate[]) => boolean,
): { templates: RoiTemplate[]; notice: TemplateNotice | null } {
  const saved = withSavedTemplate(templates, name, rois, defaultRadius, createdAt, assay);
  const problem = templateProblem(saved.at(-1)) ?? (store(saved) ? null : "store-refused");
  return problem === null ? { templates: saved, notice: null } : { templates, notice: { kind: "not-saved", name, problem } };
}

export function withoutTemplate(templates: readonly RoiTemplate[], name: string): RoiTemplate[] {
  return templates.filter((template) => template.name !== name);
}

/** A template's ROIs as a new list, in stored order, numbered 1, 2, …; every other field as stored. */
export function roisFromTemplate(template: RoiTemplate): Roi[] {
  return template.rois.map((roi, index) => ({ ...roi, id: index + 1 }));
}
