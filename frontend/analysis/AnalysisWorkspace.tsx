// The workspace with its analysis files around it: Save analysis, Open analysis and the annotated
// image above it, the offer to restore the last analysis at start, the restore copy written after
// every committed change, and the analysis file the desktop program was started with.
import { useEffect, useState } from "react";
import { analysisText, type AnalysisTextKey } from "../text/analysisTexts";
import type { Language } from "../text/language";
import { Workspace } from "../workspace/Workspace";
import { useWorkspace } from "../workspace/useWorkspace";
import type { WorkspaceSnapshot } from "../workspace/workspaceStore";
import { ANALYSIS_FILE_EXTENSION, readAnalysisFile } from "./analysisFile";
import { packedAnalysisFile } from "./packedAnalysisFile";
import { annotatedPng } from "./annotatedImage";
import { chooseAnalysisFile, saveChosenFile, startupAnalysisFile } from "./fileTransfer";
import { restoreStore } from "./restoreStore";
import { imageSettingsLines } from "./settingsText";
import { useRestoreCopy } from "./useRestoreCopy";
import type { OpenBatch } from "../batch/useBatchRun";
import { captureAnalysis, openAnalysis, type OpenRefusal } from "./workspaceAnalysis";
import "../style/analysis.css";

const REFUSAL_TEXT: Record<OpenRefusal, AnalysisTextKey> = {
  damaged: "refusedDamaged",
  foreign: "refusedForeign",
  newer: "refusedNewer",
  "missing-image": "refusedMissingImage",
  "hash-mismatch": "refusedHashMismatch",
  "several-images": "refusedSeveralImages",
  "engine-not-ready": "refusedEngineNotReady",
  "image-unreadable": "refusedImageUnreadable",
  "results-differ": "refusedResultsDiffer",
};

type Notice = { tone: "done" | "refused"; keys: AnalysisTextKey[]; detail?: string };

interface RestoreOffer {
  bytes: Uint8Array;
  imageName: string;
  savedAt: string;
}

/** The restore copy as an offer (its image name and time), or null when there is none that reads. */
async function restoreOffer(bytes: Uint8Array | null): Promise<RestoreOffer | null> {
  if (bytes === null) return null;
  const read = await readAnalysisFile(bytes);
  const image = read.ok ? read.contents.document.images[0] : undefined;
  return read.ok && image ? { bytes, imageName: image.name, savedAt: read.contents.document.savedAt } : null;
}

const withoutExtension = (name: string) => name.replace(/\.[^./\\]*$/, "") || "analysis";

interface AnalysisWorkspaceProps {
  lang: Language;
  /** Hidden, not ended, while batch mode is shown: the work in it stays. */
  hidden: boolean;
  /** Batch mode opens with the workspace as it stands. */
  onOpenBatch: (workspace: WorkspaceSnapshot) => void;
  /** Batch mode opens with a saved batch, measured again. */
  onOpenSavedBatch: (opened: OpenBatch) => void;
}

export function AnalysisWorkspace({ lang, hidden, onOpenBatch, onOpenSavedBatch }: AnalysisWorkspaceProps) {
  const workspace = useWorkspace();
  const [store] = useState(restoreStore);
  const [offer, setOffer] = useState<RestoreOffer | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [busy, setBusy] = useState(false);
  // An analysis waiting for the engine before it is opened.
  const [queued, setQueued] = useState<Uint8Array | null>(null);

  useRestoreCopy(workspace, store, () => setOffer(null));

  useEffect(() => {
    let live = true;
    void (async () => {
      const started = await startupAnalysisFile().catch(() => null);
      if (!live) return;
      if (started !== null) setQueued(started.bytes);
      else {
        const found = await restoreOffer(await store.read());
        if (live) setOffer(found);
      }
    })();
    return () => {
      live = false;
    };
  }, [store]);

  const run = async (task: () => Promise<Notice | null>) => {
    setBusy(true);
    try {
      setNotice(await task());
    } catch (error) {
      setNotice({ tone: "refused", keys: ["failedFile"], detail: String(error) });
    } finally {
      setBusy(false);
    }
  };

  const open = (bytes: Uint8Array) =>
    run(async () => {
      const refusal = await openAnalysis(bytes, workspace, onOpenSavedBatch);
      return refusal === null ? null : { tone: "refused", keys: [REFUSAL_TEXT[refusal], "currentKept"] };
    });

  const { engineStatus } = workspace.state;
  useEffect(() => {
    if (queued === null || engineStatus === "idle" || engineStatus === "loading") return;
    setQueued(null);
    void open(queued);
    // `open` reads the latest workspace itself; only the queue and the engine decide.
  }, [queued, engineStatus]);

  const save = () =>
    run(async () => {
      const contents = await captureAnalysis(workspace, new Date());
      if (contents === null) return null;
      const name = withoutExtension(contents.document.images[0]?.name ?? "") + ANALYSIS_FILE_EXTENSION;
      const blob = await packedAnalysisFile(contents);
      const title = analysisText(lang, "saveDialog");
      return (await saveChosenFile({ title, name, kind: "analysis", blob })) ? { tone: "done", keys: ["saved"] } : null;
    });

  const exportAnnotated = () =>
    run(async () => {
      const contents = await captureAnalysis(workspace, new Date());
      const image = contents?.document.images[0];
      const { imageData } = workspace.state;
      if (!contents || !image || imageData === null) return null;
      const png = await annotatedPng(imageData, workspace.rois, imageSettingsLines(image, contents.document.savedAt));
      const saved = await saveChosenFile({
        title: analysisText(lang, "annotatedDialog"),
        name: `${withoutExtension(image.name)}-annotated.png`,
        kind: "image",
        blob: png,
        beside: { extension: ".txt", blob: new Blob([contents.settingsText], { type: "text/plain;charset=utf-8" }) },
      });
      return saved ? { tone: "done", keys: ["annotatedSaved"] } : null;
    });

  const hasAnalysis = workspace.state.imageData !== null && workspace.state.rotationBaseOrigin !== null;
  return (
    <Workspace lang={lang} workspace={workspace} hidden={hidden} onOpenBatch={onOpenBatch}>
      {offer && (
        <RestoreBanner
          lang={lang}
          offer={offer}
          busy={busy}
          onRestore={() => {
            setOffer(null);
            setQueued(offer.bytes);
          }}
          onDismiss={() => {
            setOffer(null);
            void store.discard().catch(() => undefined);
          }}
        />
      )}
      <AnalysisBar
        lang={lang}
        busy={busy}
        hasAnalysis={hasAnalysis}
        notice={notice}
        onSave={() => void save()}
        onOpen={() => void chooseAnalysisFile(analysisText(lang, "openDialog")).then((file) => file && open(file.bytes))}
        onExportAnnotated={() => void exportAnnotated()}
      />
    </Workspace>
  );
}

interface AnalysisBarProps {
  lang: Language;
  busy: boolean;
  hasAnalysis: boolean;
  notice: Notice | null;
  onSave(): void;
  onOpen(): void;
  onExportAnnotated(): void;
}

function AnalysisBar({ lang, busy, hasAnalysis, notice, onSave, onOpen, onExportAnnotated }: AnalysisBarProps) {
  return (
    <div className="analysis-bar">
      <div className="analysis-bar__actions">
        <button type="button" className="tool-btn-secondary" disabled={busy || !hasAnalysis} onClick={onSave}>
          {analysisText(lang, "save")}
        </button>
        <button type="button" className="tool-btn-secondary" disabled={busy} onClick={onOpen}>
          {analysisText(lang, "open")}
        </button>
        <button type="button" className="tool-btn-secondary" disabled={busy || !hasAnalysis} onClick={onExportAnnotated}>
          {analysisText(lang, "annotated")}
        </button>
      </div>
      {notice && (
        <p className={`analysis-bar__notice analysis-bar__notice--${notice.tone}`} role={notice.tone === "refused" ? "alert" : "status"}>
          {notice.keys.map((key) => analysisText(lang, key)).join(" ")}
          {notice.detail}
        </p>
      )}
    </div>
  );
}

interface RestoreBannerProps {
  lang: Language;
  offer: RestoreOffer;
  busy: boolean;
  onRestore(): void;
  onDismiss(): void;
}

function RestoreBanner({ lang, offer, busy, onRestore, onDismiss }: RestoreBannerProps) {
  const time = new Date(offer.savedAt).toLocaleString(lang === "zh-TW" ? "zh-TW" : "en-GB");
  return (
    <div className="restore-banner" role="status">
      <span className="restore-banner__text">
        {analysisText(lang, "restoreOffer")} <strong className="restore-banner__image">{offer.imageName}</strong>{" "}
        <time dateTime={offer.savedAt}>{time}</time>
      </span>
      <span className="restore-banner__actions">
        <button type="button" className="tool-btn-secondary" disabled={busy} onClick={onRestore}>
          {analysisText(lang, "restore")}
        </button>
        <button type="button" className="tool-btn-secondary" disabled={busy} onClick={onDismiss}>
          {analysisText(lang, "startEmpty")}
        </button>
      </span>
    </div>
  );
}
