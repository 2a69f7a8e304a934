// The analysis document (analysis.json inside an analysis file): its records, and reading one back
// with every member checked. docs/analysis-file.md describes the format.
import { version as applicationVersion } from "../package.json";
import { ENGINE_INTERFACE_VERSION } from "../engine-adapter/records";
import type { BackgroundMethod, Polarity, QuantMode } from "../engine-adapter/types";
import type { AssaySettings } from "../model/assay";
import { roiRecord, type Roi } from "../model/roi";
import { assaySettingsFromFile, type CurveFileRecord } from "../results/assay/assayFile";
import type { AnalysisSettings } from "../workspace/analysisSettings";
import type { GlobalThresholdMethod } from "../workspace/workspaceState";
import type { GeometryStep } from "../workspace/intake/imageOrigin";

export const ANALYSIS_FORMAT = "maculon-analysis";
export const ANALYSIS_FORMAT_VERSION = 1;

export interface ImageRecord {
  name: string;
  /** The archive entry holding the original file's bytes. */
  file: string;
  sha256: string;
  byteLength: number;
  /** The original file's media type, when known. */
  mediaType?: string;
  geometry: GeometryStep[];
  settings: AnalysisSettings;
  rois: Roi[];
  resultsCsv: string;
  /** The standards' unit, curve model, %CV limit and control group; the defaults when absent. */
  assay?: AssaySettings;
  /** The standard curve as fitted at save time, for the reader's information: opening fits it anew. */
  curve?: CurveFileRecord;
  /** In a batch: how far the batch's layout is moved on this image (`rois` is the layout so moved). */
  layoutOffset?: { dx: number; dy: number };
}

/** What a batch analysis keeps beside its images: the layout applied to every image, and the polarity. */
export interface BatchRecord {
  layout: Roi[];
  /** The polarity the user chose for every image; null when each image's membrane decided its own. */
  polarity: Polarity | null;
}

export interface AnalysisDocument {
  format: typeof ANALYSIS_FORMAT;
  formatVersion: number;
  application: { name: string; version: string };
  engine: { interfaceVersion: number };
  savedAt: string;
  images: ImageRecord[];
  /** Present when the analysis is a batch: it opens in batch mode. */
  batch?: BatchRecord;
}

/** The document of `images` saved now by this application and engine; a batch's with its batch record. */
export function newAnalysisDocument(images: ImageRecord[], savedAt: Date, batch?: BatchRecord): AnalysisDocument {
  return {
    format: ANALYSIS_FORMAT,
    formatVersion: ANALYSIS_FORMAT_VERSION,
    application: { name: "Maculon", version: applicationVersion },
    engine: { interfaceVersion: ENGINE_INTERFACE_VERSION },
    savedAt: savedAt.toISOString(),
    images,
    ...(batch === undefined ? {} : { batch }),
  };
}

/** Why a document is refused. */
export type DocumentRefusal = "damaged" | "foreign" | "newer";

type Parsed<T> = { ok: true; value: T } | { ok: false; refusal: DocumentRefusal };

class Malformed extends Error {}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function member<T>(record: unknown, key: string, check: (value: unknown) => value is T): T {
  if (!isObject(record) || !check(record[key])) throw new Malformed(key);
  return record[key] as T;
}

const isString = (value: unknown): value is string => typeof value === "string";
const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const isBoolean = (value: unknown): value is boolean => typeof value === "boolean";
const isArray = (value: unknown): value is unknown[] => Array.isArray(value);
const oneOf =
  <T extends string>(...values: T[]) =>
  (value: unknown): value is T =>
    values.includes(value as T);
const isSha256 = (value: unknown): value is string => isString(value) && /^[0-9a-f]{64}$/.test(value);
const isPositiveInteger = (value: unknown): value is number => Number.isInteger(value) && (value as number) > 0;

function readSettings(record: unknown): AnalysisSettings {
  return {
    polarity: member(record, "polarity", oneOf<Polarity>("dark-on-light", "light-on-dark")),
    thresholdMethod: member(record, "thresholdMethod", oneOf<GlobalThresholdMethod>("otsu", "triangle", "isodata", "li")),
    sensitivity: member(record, "sensitivity", isFiniteNumber),
    enhanceFaint: member(record, "enhanceFaint", isBoolean),
    margin: member(record, "margin", isFiniteNumber),
    defaultRadius: member(record, "defaultRadius", isFiniteNumber),
    backgroundMethod: member(record, "backgroundMethod", oneOf<BackgroundMethod>("annular", "rolling-ball")),
    rollingBallRadius: member(record, "rollingBallRadius", isFiniteNumber),
    rollingBallRadiusAuto: member(record, "rollingBallRadiusAuto", isBoolean),
    quantMode: member(record, "quantMode", oneOf<QuantMode>("grayscale", "od")),
  };
}

function readRoi(record: unknown): Roi {
  const label = isObject(record) ? record["label"] : undefined;
  if (label !== undefined && !isString(label)) throw new Malformed("label");
  const concentration = isObject(record) ? record["concentration"] : undefined;
  if (concentration !== undefined && !(isFiniteNumber(concentration) && concentration >= 0)) {
    throw new Malformed("concentration");
  }
  const group = isObject(record) ? record["group"] : undefined;
  if (group !== undefined && !(isString(group) && group !== "")) throw new Malformed("group");
  return roiRecord({
    id: member(record, "id", isPositiveInteger),
    cx: member(record, "cx", isFiniteNumber),
    cy: member(record, "cy", isFiniteNumber),
    radius: member(record, "radius", isFiniteNumber),
    type: member(record, "type", oneOf<Roi["type"]>("sample", "standard")),
    ...(label === undefined ? {} : { label }),
    ...(concentration === undefined ? {} : { concentration }),
    ...(group === undefined ? {} : { group }),
  });
}

function readGeometryStep(record: unknown): GeometryStep {
  if (isObject(record) && "rotate" in record) return { rotate: member(record, "rotate", isFiniteNumber) };
  const crop = member(record, "crop", isObject);
  return {
    crop: {
      x: member(crop, "x", isFiniteNumber),
      y: member(crop, "y", isFiniteNumber),
      w: member(crop, "w", isFiniteNumber),
      h: member(crop, "h", isFiniteNumber),
    },
  };
}

function readImage(record: unknown): ImageRecord {
  const mediaType = isObject(record) ? record["mediaType"] : undefined;
  if (mediaType !== undefined && !isString(mediaType)) throw new Malformed("mediaType");
  return {
    name: member(record, "name", isString),
    file: member(record, "file", isString),
    sha256: member(record, "sha256", isSha256),
    byteLength: member(record, "byteLength", (value): value is number => Number.isInteger(value) && (value as number) >= 0),
    ...(mediaType === undefined ? {} : { mediaType }),
    geometry: member(record, "geometry", isArray).map(readGeometryStep),
    settings: readSettings(member(record, "settings", isObject)),
    rois: member(record, "rois", isArray).map(readRoi),
    resultsCsv: member(record, "resultsCsv", isString),
    ...assayOf(record),
    ...layoutOffsetOf(record),
  };
}

function layoutOffsetOf(record: unknown): { layoutOffset?: { dx: number; dy: number } } {
  if (!isObject(record) || record["layoutOffset"] === undefined) return {};
  const offset = record["layoutOffset"];
  return { layoutOffset: { dx: member(offset, "dx", isFiniteNumber), dy: member(offset, "dy", isFiniteNumber) } };
}

function readBatch(record: unknown): BatchRecord {
  const polarity = isObject(record) ? record["polarity"] : undefined;
  if (polarity !== null && !oneOf<Polarity>("dark-on-light", "light-on-dark")(polarity)) throw new Malformed("polarity");
  return { layout: member(record, "layout", isArray).map(readRoi), polarity };
}

/** The assay settings of an image record, when it has them. */
function assayOf(record: unknown): { assay?: AssaySettings } {
  const assay = assaySettingsFromFile(record);
  return assay === null ? {} : { assay };
}

/**
 * The document in `text`, checked member by member: a foreign format or a newer version is refused
 * before anything else is read; members this version does not know are ignored.
 */
export function parseAnalysisDocument(text: string): Parsed<AnalysisDocument> {
  let json: unknown;
  try {
    json = JSON.parse(text);
  } catch {
    return { ok: false, refusal: "damaged" };
  }
  if (!isObject(json) || json["format"] !== ANALYSIS_FORMAT) return { ok: false, refusal: "foreign" };
  try {
    const formatVersion = member(json, "formatVersion", isPositiveInteger);
    if (formatVersion > ANALYSIS_FORMAT_VERSION) return { ok: false, refusal: "newer" };
    const application = member(json, "application", isObject);
    return {
      ok: true,
      value: {
        format: ANALYSIS_FORMAT,
        formatVersion,
        application: { name: member(application, "name", isString), version: member(application, "version", isString) },
        engine: { interfaceVersion: member(member(json, "engine", isObject), "interfaceVersion", isPositiveInteger) },
        savedAt: member(json, "savedAt", isString),
        images: member(json, "images", isArray).map(readImage),
        ...(json["batch"] === undefined ? {} : { batch: readBatch(json["batch"]) }),
      },
    };
  } catch (error) {
    if (error instanceof Malformed) return { ok: false, refusal: "damaged" };
    throw error;
  }
}
