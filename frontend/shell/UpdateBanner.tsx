// The banner above the workbench that offers a newer release while one is known.
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import "../style/updateBanner.css";
import type { FoundUpdate } from "./updateCheck";

interface UpdateBannerProps {
  lang: Language;
  update: FoundUpdate;
  busy: boolean;
  onInstall: () => void;
}

export function UpdateBanner({ lang, update, busy, onInstall }: UpdateBannerProps) {
  return (
    <div className="update-banner" role="status" aria-live="polite">
      <div className="update-banner__text">
        <strong>{text("shell", lang, "updateAvailable")}</strong>
        <span className="update-banner__version">
          {text("shell", lang, "updateVersion")} {update.version}
        </span>
      </div>
      <button type="button" className="tool-btn-secondary" disabled={busy} aria-busy={busy} onClick={onInstall}>
        {text("shell", lang, busy ? "installing" : "installAndRestart")}
      </button>
    </div>
  );
}
