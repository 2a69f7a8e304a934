// The message above the workbench while a download the window could not save is not dismissed.
import { DISMISS, DOWNLOAD_FAILED } from "../text/downloadTexts";
import type { Language } from "../text/language";
import "../style/downloadFailure.css";
import "../style/updateBanner.css";
import type { DownloadFailure } from "./useDownloadFailure";

interface DownloadFailureNoticeProps {
  lang: Language;
  failure: DownloadFailure;
  onDismiss: () => void;
}

export function DownloadFailureNotice({ lang, failure, onDismiss }: DownloadFailureNoticeProps) {
  return (
    <div className="download-failure" role="alert">
      <p className="download-failure__text">{DOWNLOAD_FAILED[lang](failure.fileName, failure.reason)}</p>
      <button type="button" className="tool-btn-secondary" onClick={onDismiss}>
        {DISMISS[lang]}
      </button>
    </div>
  );
}
