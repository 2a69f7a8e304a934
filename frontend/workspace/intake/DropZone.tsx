// The upload drop zone, shown instead of the workspace while no image is loaded: one button-like
// control that opens the file chooser or takes a dropped file and hands it on; it shows why the last
// file loaded nothing.
import { useId, useRef, useState, type DragEvent } from "react";
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import type { LoadRefusal } from "./imageRefusal";
import { ImageFileChooser } from "./ImageFileChooser";

interface DropZoneProps {
  lang: Language;
  onFile: (file: File) => void;
  /** Why the last file loaded nothing, if it did not. */
  refusal: LoadRefusal | null;
}

function UploadPictogram() {
  return (
    <svg className="drop-zone__pictogram" viewBox="0 0 48 48" aria-hidden="true">
      <rect x="5" y="9" width="38" height="30" rx="4" fill="none" stroke="currentColor" strokeWidth="2.5" />
      <circle cx="16" cy="19" r="3.5" fill="currentColor" />
      <path d="M7 35l11-10 7 6 5-4 11 9" fill="none" stroke="currentColor" strokeWidth="2.5" strokeLinejoin="round" />
      <circle cx="38" cy="10" r="8" fill="var(--bg-card-solid)" stroke="currentColor" strokeWidth="2" />
      <path d="M38 14.5v-9M34.5 9l3.5-3.5 3.5 3.5" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
    </svg>
  );
}

export function DropZone({ lang, onFile, refusal }: DropZoneProps) {
  const chooser = useRef<HTMLInputElement>(null);
  const [draggedOver, setDraggedOver] = useState(false);
  const hintId = useId();
  const errorId = useId();

  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    setDraggedOver(true);
  };
  const onDragLeave = (event: DragEvent) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDraggedOver(false);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDraggedOver(false);
    const file = event.dataTransfer.files[0];
    if (file) onFile(file);
  };

  return (
    <>
      <div
        className={`drop-zone${draggedOver ? " drop-zone--over" : ""}`}
        role="button"
        tabIndex={0}
        aria-label={text("tool", lang, "upload")}
        aria-describedby={refusal ? `${hintId} ${errorId}` : hintId}
        onClick={() => chooser.current?.click()}
        onKeyDown={(event) => {
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          chooser.current?.click();
        }}
        onDragEnter={onDragOver}
        onDragOver={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
      >
        <UploadPictogram />
        <p className="drop-zone__title">{text("tool", lang, "upload")}</p>
        <div className="drop-zone__badges">
          <span>PNG</span>
          <span>JPG</span>
          <span>TIFF</span>
        </div>
        <p id={hintId} className="drop-zone__hint">
          {text("tool", lang, "uploadHint")}
        </p>
        <p id={errorId} className="drop-zone__error" role="alert">
          {refusal && text("tool", lang, refusal)}
        </p>
      </div>
      <ImageFileChooser ref={chooser} onFile={onFile} />
    </>
  );
}
