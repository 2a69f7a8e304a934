// The image controls row: Replace Image and the recent images, with the reason when the file or recent
// image chosen loaded nothing.
import { useRef } from "react";
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import { removeRecentImage } from "../actions/intakeActions";
import type { Dispatch } from "../workspaceStore";
import type { WorkspaceState } from "../workspaceState";
import { ImageFileChooser } from "./ImageFileChooser";
import { RecentImagesStrip } from "./RecentImagesStrip";
import type { ImageIntake } from "./useImageIntake";

interface ImageControlsProps {
  lang: Language;
  state: WorkspaceState;
  intake: ImageIntake;
  dispatch: Dispatch;
}

export function ImageControls({ lang, state, intake, dispatch }: ImageControlsProps) {
  const chooser = useRef<HTMLInputElement>(null);
  return (
    <div className="image-controls">
      <button type="button" className="tool-btn" onClick={() => chooser.current?.click()}>
        {text("tool", lang, "replaceImage")}
      </button>
      <ImageFileChooser ref={chooser} onFile={(file) => void intake.openFile(file)} />
      <RecentImagesStrip
        lang={lang}
        entries={state.recentImages}
        activeId={state.activeRecentImageId}
        onOpen={(entry) => void intake.reopenRecentImage(entry)}
        onRemove={(id) => dispatch(removeRecentImage, id)}
      />
      <p className="image-controls__error" role="alert">
        {intake.refusal && text("tool", lang, intake.refusal)}
      </p>
    </div>
  );
}
