// A batch as one analysis file: captured from batch mode's quantified images (each with its bytes,
// hash, the layout as moved on it, the settings and its results), and replayed into a batch run of its
// own, which is adopted only when every image's recomputed results equal the saved ones byte for byte.
import { roiRecord } from "../model/roi";
import { batchImageRecords, imageResultsCsv } from "../batch/batchRecords";
import type { BatchItem } from "../batch/batchRun";
import { withoutPolarity, type BatchWorkspaceSetup } from "../batch/batchSetup";
import { NO_OFFSET } from "../batch/layoutPlacement";
import { openBatch, type OpenBatch } from "../batch/useBatchRun";
import type { WorkspaceSnapshot } from "../workspace/workspaceStore";
import { newAnalysisDocument, type AnalysisDocument, type ImageRecord } from "./analysisDocument";
import { analysisText } from "../text/analysisTexts";
import type { Language } from "../text/language";
import {
  ANALYSIS_FILE_EXTENSION,
  analysisFileBlob,
  imageEntryName,
  sha256Hex,
  writeAnalysisFile,
  type AnalysisContents,
} from "./analysisFile";
import { saveChosenFile } from "./fileTransfer";
import { settingsText } from "./settingsText";
import type { ReplayRefusal } from "./workspaceAnalysis";

/** The batch's quantified images as an analysis file's contents; null when no image has results. */
export async function captureBatchAnalysis(
  items: readonly BatchItem[],
  setup: BatchWorkspaceSetup,
  savedAt: Date,
): Promise<AnalysisContents | null> {
  const records = await batchImageRecords(items, setup);
  if (records.length === 0) return null;
  const images = new Map<string, Uint8Array>();
  const imageRecords: ImageRecord[] = [];
  for (const { bytes, mediaType, ...record } of records) {
    const sha256 = await sha256Hex(bytes);
    const file = imageEntryName(sha256, record.name, mediaType);
    images.set(file, bytes);
    imageRecords.push({ ...record, file, sha256, byteLength: bytes.length, ...(mediaType === "" ? {} : { mediaType }) });
  }
  const document = newAnalysisDocument(imageRecords, savedAt, { layout: setup.layout.map(roiRecord), polarity: setup.polarity });
  return { document, settingsText: settingsText(document), images };
}

/** The setup a saved batch was measured with; the limits of the current workspace's configuration. */
function savedSetup(document: AnalysisDocument, first: ImageRecord, { state }: WorkspaceSnapshot): BatchWorkspaceSetup {
  const { settings } = first;
  return {
    layout: document.batch?.layout ?? first.rois,
    polarity: document.batch?.polarity ?? null,
    settings: {
      quantMode: settings.quantMode,
      backgroundMethod: settings.backgroundMethod,
      rollingBallRadius: settings.rollingBallRadius,
      saturationWarnPercent: state.config.qc.saturationWarnPercent,
    },
    maxSide: state.config.roi.maxImageDimensionPx,
    recordSettings: withoutPolarity(settings),
  };
}

/**
 * The batch a saved batch analysis reopens as, every image measured again; or why it cannot be
 * opened, its workers ended. Nothing else is touched.
 */
export async function replayBatchAnalysis(
  { document, images }: AnalysisContents,
  current: WorkspaceSnapshot,
): Promise<{ ok: true; opened: OpenBatch } | { ok: false; refusal: ReplayRefusal }> {
  const [first] = document.images;
  if (first === undefined) return { ok: false, refusal: "image-unreadable" };
  const opened = openBatch(savedSetup(document, first, current));
  opened.run.addPlaced(
    document.images.map((image) => ({
      file: new File([images.get(image.file) as Uint8Array<ArrayBuffer>], image.name, { type: image.mediaType ?? "" }),
      offset: image.layoutOffset ?? NO_OFFSET,
    })),
  );
  const refusal = refusalOf(await opened.run.settled(), document.images, opened.setup);
  if (refusal === null) return { ok: true, opened };
  opened.run.dispose();
  return { ok: false, refusal };
}

/** Why measured items do not reproduce the saved images: one could not be measured, or its results differ. */
function refusalOf(items: readonly BatchItem[], saved: readonly ImageRecord[], setup: BatchWorkspaceSetup): ReplayRefusal | null {
  if (items.some((item) => item.measurement === null)) return "image-unreadable";
  const differs = items.some(
    (item, index) => item.measurement !== null && imageResultsCsv(item, item.measurement, setup) !== saved[index]?.resultsCsv,
  );
  return differs ? "results-differ" : null;
}

const BATCH_ANALYSIS_NAME = "maculon-batch" + ANALYSIS_FILE_EXTENSION;

/** Saves the batch as one analysis file; what to tell the user, or null when there was nothing to save or the user cancelled. */
export async function saveBatchAnalysis(lang: Language, items: readonly BatchItem[], setup: BatchWorkspaceSetup): Promise<string | null> {
  try {
    const contents = await captureBatchAnalysis(items, setup, new Date());
    if (contents === null) return null;
    const blob = analysisFileBlob(writeAnalysisFile(contents));
    const saved = await saveChosenFile({ title: analysisText(lang, "saveDialog"), name: BATCH_ANALYSIS_NAME, kind: "analysis", blob });
    return saved ? analysisText(lang, "saved") : null;
  } catch (error) {
    return analysisText(lang, "failedFile") + String(error);
  }
}
