// Batch mode: the workspace's ROI layout applied to many images. Images are chosen or dropped, each
// is quantified in a worker, the strip shows their states, the viewer moves the layout on one image,
// and the combined CSV holds every quantified image.
import { useCallback, useRef, useState, type DragEvent } from "react";
import { csvBlob } from "../results/csvExport";
import { saveFile } from "../results/saveFile";
import { text } from "../text/catalogue";
import { CHOOSER_ACCEPT } from "../workspace/intake/fileCheck";
import type { Language } from "../text/language";
import { BATCH_CSV_FILE_NAME, batchCsvHeader, batchCsvText } from "./batchCsv";
import { quantifiedImages } from "./batchRecords";
import type { BatchItem } from "./batchRun";
import { BatchStrip, failureText } from "./BatchStrip";
import { BatchViewer } from "./BatchViewer";
import { useBatchRun, type OpenBatch } from "./useBatchRun";
import "../style/batch.css";

/** The state of the image being looked at, with the reason of a failure. */
function currentState(lang: Language, item: BatchItem): string {
  const state = text("batch", lang, item.status);
  return item.failure === null ? state : `${state}: ${failureText(lang, item.failure)}`;
}

interface BatchModeProps {
  lang: Language;
  batch: OpenBatch;
  onClose: () => void;
  /** Saves the batch as one analysis file; what to tell the user afterwards, or null to say nothing. */
  onSave: (items: readonly BatchItem[]) => Promise<string | null>;
}

export function BatchMode({ lang, batch: { setup, run }, onClose, onSave }: BatchModeProps) {
  const items = useBatchRun(run);
  const [saving, setSaving] = useState(false);
  const [saveNotice, setSaveNotice] = useState<string | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const [currentId, setCurrentId] = useState<number | null>(null);
  const [draggedOver, setDraggedOver] = useState(false);
  const hasLayout = setup.layout.length > 0;
  const currentIndex = items.findIndex((item) => item.id === currentId);
  const current = items[currentIndex] ?? items[0];
  const settled = items.filter((item) => item.status === "done" || item.status === "failed").length;
  const finished = items.length > 0 && settled === items.length;
  const quantified = quantifiedImages(items);

  const select = useCallback(
    (id: number) => {
      setCurrentId(id);
      run.setCurrent(id);
    },
    [run],
  );
  const step = (by: number) => {
    const next = items[Math.min(items.length - 1, Math.max(0, (currentIndex < 0 ? 0 : currentIndex) + by))];
    if (next) select(next.id);
  };
  const add = (files: FileList | null) => {
    if (files !== null && files.length > 0) run.add([...files]);
  };
  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    setDraggedOver(hasLayout);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDraggedOver(false);
    if (hasLayout) add(event.dataTransfer.files);
  };
  const save = () => {
    setSaving(true);
    void onSave(items)
      .then(setSaveNotice)
      .finally(() => setSaving(false));
  };
  const download = () =>
    saveFile(csvBlob(batchCsvText(batchCsvHeader(setup.layout, setup.settings.quantMode), quantified)), BATCH_CSV_FILE_NAME);

  return (
    <section className="batch-mode" aria-labelledby="maculon-batch-title">
      <header className="batch-mode__head">
        <h2 id="maculon-batch-title">{text("batch", lang, "title")}</h2>
        <span className="batch-mode__layout">{hasLayout ? `${setup.layout.length} ${text("batch", lang, "layoutRois")}` : ""}</span>
        <button type="button" className="tool-btn" onClick={onClose}>
          {text("batch", lang, "back")}
        </button>
      </header>
      {!hasLayout && <p className="batch-mode__note">{text("batch", lang, "noLayout")}</p>}
      <div
        className={`batch-intake${draggedOver ? " batch-intake--over" : ""}`}
        onDragEnter={onDragOver}
        onDragOver={onDragOver}
        onDragLeave={() => setDraggedOver(false)}
        onDrop={onDrop}
      >
        <button type="button" className="tool-btn tool-btn--primary" disabled={!hasLayout} onClick={() => chooser.current?.click()}>
          {text("batch", lang, "choose")}
        </button>
        <span className="batch-intake__hint">{text("batch", lang, "dropHint")}</span>
        <input
          ref={chooser}
          type="file"
          multiple
          accept={CHOOSER_ACCEPT}
          hidden
          onChange={(event) => {
            add(event.currentTarget.files);
            event.currentTarget.value = "";
          }}
        />
      </div>
      <div className="batch-progress">
        <div
          className="batch-progress__bar"
          role="progressbar"
          aria-label={text("batch", lang, "progress")}
          aria-valuemin={0}
          aria-valuemax={items.length}
          aria-valuenow={settled}
        >
          <span style={{ width: `${items.length === 0 ? 0 : (100 * settled) / items.length}%` }} />
        </div>
        <span className="batch-progress__count">{`${settled} / ${items.length} ${text("batch", lang, "processed")}`}</span>
        <button type="button" className="tool-btn" disabled={!finished || quantified.length === 0} onClick={download}>
          {text("batch", lang, "download")}
        </button>
        <button type="button" className="tool-btn" disabled={!finished || quantified.length === 0 || saving} onClick={save}>
          {text("batch", lang, "save")}
        </button>
      </div>
      {saveNotice !== null && (
        <p className="batch-mode__notice" role="status">
          {saveNotice}
        </p>
      )}
      {/* In place before any image, so that the images chosen only fill it. */}
      <BatchStrip lang={lang} items={items} currentId={current?.id ?? null} onSelect={select} />
      {items.length === 0 ? (
        <p className="batch-mode__empty">{text("batch", lang, "noImages")}</p>
      ) : (
        <>
          <div className="batch-mode__steps">
            <button type="button" className="tool-btn" disabled={currentIndex <= 0} onClick={() => step(-1)}>
              {text("batch", lang, "previous")}
            </button>
            <span className="batch-mode__current">
              {current?.file.name}
              {current && <span className="batch-mode__state">{currentState(lang, current)}</span>}
            </span>
            <button type="button" className="tool-btn" disabled={currentIndex >= items.length - 1} onClick={() => step(1)}>
              {text("batch", lang, "next")}
            </button>
          </div>
          {current !== undefined && (
            <BatchViewer
              key={current.id}
              lang={lang}
              item={current}
              layout={setup.layout}
              onOffset={(offset) => run.setOffset(current.id, offset)}
              preview={(item, width, height) => run.preview(item, width, height)}
            />
          )}
        </>
      )}
    </section>
  );
}
