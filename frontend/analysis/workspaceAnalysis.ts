// The analysis of the workspace: captured from its state as an analysis file's contents, and
// replayed from such contents into a workspace of its own (the file's image through the one load
// path, its image actions, settings and ROIs), which is adopted only when its results equal the saved
// ones byte for byte.
import type { RoiResult } from "../engine-adapter/types";
import { csvText } from "../results/csvExport";
import { createQuantificationRun, type QuantificationInputs } from "../results/quantificationRun";
import { labelMap, rowTypes } from "../results/resultRows";
import { DEFAULT_ASSAY_SETTINGS } from "../model/assay";
import { roiRecord } from "../model/roi";
import { assayFileRecord } from "../results/assay/assayFile";
import { standardCurve } from "../results/assay/standardCurve";
import { setCropRect } from "../workspace/actions/intakeActions";
import { analysisSettingsOf } from "../workspace/analysisSettings";
import { normaliseTo360 } from "../workspace/intake/angles";
import { workingImageOrigin } from "../workspace/intake/imageOrigin";
import { imageIntake } from "../workspace/intake/useImageIntake";
import { quantificationInputs, workspaceModel, type WorkspaceModel } from "../workspace/useWorkspace";
import { WorkspaceStore, type WorkspaceChange, type WorkspaceSnapshot } from "../workspace/workspaceStore";
import { newAnalysisDocument, type ImageRecord } from "./analysisDocument";
import { imageEntryName, readAnalysisFile, type AnalysisContents, type FileRefusal } from "./analysisFile";
import { sourceFileOf } from "./packedAnalysisFile";
import type { SourceFile } from "./sourceFile";
import { settingsText } from "./settingsText";
import { replayBatchAnalysis } from "./batchAnalysis";
import type { OpenBatch } from "../batch/useBatchRun";

/** Why an analysis that read well cannot be opened. */
export type ReplayRefusal = "several-images" | "engine-not-ready" | "image-unreadable" | "results-differ";

/** The single-image CSV text of `results`, as the workspace shows them for `inputs`. */
function csvOf(results: readonly RoiResult[], inputs: QuantificationInputs): string {
  const { rois } = inputs;
  return csvText({ results, types: rowTypes(results, rois), labels: labelMap(rois), quantMode: inputs.settings.quantMode });
}

/**
 * The run behind the analysis written out: the restore copy asks after every committed change, so an
 * edit that moved a few ROIs measures only those again.
 */
const analysisRun = createQuantificationRun();

/** The single-image CSV text of the results the workspace shows for `inputs`. */
export function resultsCsv(inputs: QuantificationInputs): string {
  return csvOf(analysisRun(inputs), inputs);
}

/** The assay settings and the standard curve fitted to `results`, as an image record stores them. */
function assayMembers({ state }: WorkspaceModel, results: readonly RoiResult[], inputs: QuantificationInputs): Partial<ImageRecord> {
  if (state.engine === null) return { assay: state.assay };
  const curve = standardCurve(state.engine, results, rowTypes(results, inputs.rois), inputs.rois, state.assay.curveModel);
  return assayFileRecord(state.assay, curve);
}

let latestSource: { dataUrl: string; file: Promise<SourceFile | null> } | null = null;

/**
 * The source file held by a data URL, read out and hashed once for the latest one (the restore copy
 * asks again after every edit); null when it is not a data URL.
 */
function sourceFile(dataUrl: string): Promise<SourceFile | null> {
  if (latestSource?.dataUrl !== dataUrl) latestSource = { dataUrl, file: sourceFileOf(dataUrl) };
  return latestSource.file;
}

/** The workspace's analysis as an analysis file's contents; null while no image file is loaded. */
export async function captureAnalysis(workspace: WorkspaceModel, savedAt: Date): Promise<AnalysisContents | null> {
  const { rotationBaseOrigin, appliedRotation } = workspace.state;
  if (rotationBaseOrigin === null || workspace.state.imageData === null) return null;
  const origin = workingImageOrigin(rotationBaseOrigin, appliedRotation);
  const source = await sourceFile(origin.source.dataUrl);
  if (source === null) return null;
  const { bytes, type, sha256 } = source;
  const file = imageEntryName(sha256, origin.source.name, type);
  const inputs = quantificationInputs(workspace);
  const results = analysisRun(inputs);
  const image: ImageRecord = {
    name: origin.source.name,
    file,
    sha256,
    byteLength: bytes.length,
    ...(type === "" ? {} : { mediaType: type }),
    geometry: origin.geometry,
    settings: analysisSettingsOf(workspace.state, workspace.rollingBallRadius),
    rois: workspace.rois.map(roiRecord),
    resultsCsv: csvOf(results, inputs),
    ...assayMembers(workspace, results, inputs),
  };
  const document = newAnalysisDocument([image], savedAt);
  return { document, settingsText: settingsText(document), images: new Map([[file, bytes]]) };
}

/**
 * The settings and ROIs of an opened analysis, over its freshly loaded image: one fresh start of the
 * history, nothing selected. A polarity the membrane rule also gave stays the rule's; any other is the user's.
 */
export function adoptAnalysisSettings({ state }: WorkspaceSnapshot, image: ImageRecord): WorkspaceChange {
  const { settings } = image;
  const byMembrane = state.polarityDecidedBy === "membrane" && state.polarity === settings.polarity;
  return {
    state: {
      ...settings,
      polarityDecidedBy: byMembrane ? "membrane" : "user",
      polarityWeak: byMembrane && state.polarityWeak,
      assay: image.assay ?? DEFAULT_ASSAY_SETTINGS,
      mode: "select",
      selectedRoiId: null,
      cropRect: null,
    },
    rois: { list: image.rois.map(roiRecord), history: "reset" },
  };
}

/** An opened analysis put in place of the current work: its state and ROI list, with no history. */
export function adoptOpenedAnalysis(_: WorkspaceSnapshot, opened: WorkspaceSnapshot): WorkspaceChange {
  return { state: opened.state, rois: { list: opened.rois, history: "reset" } };
}

// The intake operations read the state they were made with, so each step takes them afresh.
const intakeOf = (store: WorkspaceStore) => imageIntake(workspaceModel(store, store.snapshot()), () => {});

async function replayedImage(store: WorkspaceStore, image: ImageRecord, bytes: Uint8Array): Promise<boolean> {
  const loadedBefore = store.snapshot().state.imageData;
  const type = image.mediaType ?? "";
  await intakeOf(store).openFile(new File([bytes as Uint8Array<ArrayBuffer>], image.name, { type }));
  if (store.snapshot().state.imageData === loadedBefore) return false;
  for (const step of image.geometry) {
    const before = store.snapshot().state.imageData;
    if ("rotate" in step) {
      await intakeOf(store).applyRotation(step.rotate);
      if (store.snapshot().state.appliedRotation !== normaliseTo360(step.rotate)) return false;
    } else {
      store.dispatch(setCropRect, step.crop);
      await intakeOf(store).confirmCrop();
    }
    if (store.snapshot().state.imageData === before) return false;
  }
  return true;
}

/**
 * The workspace `current` would become with the analysis opened, or why it cannot be opened. The
 * current workspace itself is not touched.
 */
export async function replayAnalysis(
  contents: AnalysisContents,
  current: WorkspaceSnapshot,
): Promise<{ ok: true; opened: WorkspaceSnapshot } | { ok: false; refusal: ReplayRefusal }> {
  const [image, ...others] = contents.document.images;
  if (image === undefined || others.length > 0) return { ok: false, refusal: "several-images" };
  if (current.state.engine === null) return { ok: false, refusal: "engine-not-ready" };
  const store = new WorkspaceStore(current.state);
  const bytes = contents.images.get(image.file);
  if (bytes === undefined || !(await replayedImage(store, image, bytes))) return { ok: false, refusal: "image-unreadable" };
  store.dispatch(adoptAnalysisSettings, image);
  const opened = workspaceModel(store, store.snapshot());
  if (resultsCsv(quantificationInputs(opened)) !== image.resultsCsv) return { ok: false, refusal: "results-differ" };
  return { ok: true, opened: store.snapshot() };
}

/** Why an analysis file is not opened. */
export type OpenRefusal = FileRefusal | ReplayRefusal;

/**
 * Opens the analysis file `bytes` in place of the current work, a batch in batch mode through
 * `onBatch`; the refusal, with the current work untouched, when it cannot be opened.
 */
export async function openAnalysis(
  bytes: Uint8Array,
  workspace: WorkspaceModel,
  onBatch: (opened: OpenBatch) => void,
): Promise<OpenRefusal | null> {
  const read = await readAnalysisFile(bytes);
  if (!read.ok) return read.refusal;
  if (read.contents.document.batch !== undefined) {
    const batch = await replayBatchAnalysis(read.contents, workspace.latest());
    if (!batch.ok) return batch.refusal;
    onBatch(batch.opened);
    return null;
  }
  const replayed = await replayAnalysis(read.contents, workspace.latest());
  if (!replayed.ok) return replayed.refusal;
  workspace.dispatch(adoptOpenedAnalysis, replayed.opened);
  return null;
}
