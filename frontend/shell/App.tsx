// The root of the page: holds the interface language (Traditional Chinese at every start), the
// theme, the update state and the latest download the window could not save, and draws the update
// banner and the download message above the workbench.
import { useState } from "react";
import type { Language } from "../text/language";
import { DownloadFailureNotice } from "./DownloadFailureNotice";
import { UpdateBanner } from "./UpdateBanner";
import { useDownloadFailure } from "./useDownloadFailure";
import { useTheme } from "./useTheme";
import { useUpdate } from "./useUpdate";
import { WorkbenchFrame } from "./WorkbenchFrame";

export function App() {
  const [lang, setLang] = useState<Language>("zh-TW");
  const [theme, toggleTheme] = useTheme();
  const { status, update, busy, install } = useUpdate();
  const { failure, dismiss } = useDownloadFailure();
  const toggleLanguage = () => setLang((current) => (current === "zh-TW" ? "en" : "zh-TW"));
  return (
    <div className="app-root" data-update-check={status}>
      {update && <UpdateBanner lang={lang} update={update} busy={busy} onInstall={install} />}
      {failure && <DownloadFailureNotice lang={lang} failure={failure} onDismiss={dismiss} />}
      <WorkbenchFrame lang={lang} theme={theme} onToggleTheme={toggleTheme} onToggleLanguage={toggleLanguage} />
    </div>
  );
}
