// The root of the page: holds the interface language (Traditional Chinese at every start), the
// theme and the update state, and draws the update banner above the workbench.
import { useState } from "react";
import type { Language } from "../text/language";
import { UpdateBanner } from "./UpdateBanner";
import { useTheme } from "./useTheme";
import { useUpdate } from "./useUpdate";
import { WorkbenchFrame } from "./WorkbenchFrame";

export function App() {
  const [lang, setLang] = useState<Language>("zh-TW");
  const [theme, toggleTheme] = useTheme();
  const { status, update, busy, install } = useUpdate();
  const toggleLanguage = () => setLang((current) => (current === "zh-TW" ? "en" : "zh-TW"));
  return (
    <div className="app-root" data-update-check={status}>
      {update && <UpdateBanner lang={lang} update={update} busy={busy} onInstall={install} />}
      <WorkbenchFrame lang={lang} theme={theme} onToggleTheme={toggleTheme} onToggleLanguage={toggleLanguage} />
    </div>
  );
}
