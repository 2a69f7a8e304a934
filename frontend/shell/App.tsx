// The root of the page: holds the interface language (Traditional Chinese at every start) and the
// theme, and draws the workbench.
import { useState } from "react";
import type { Language } from "../text/language";
import { useTheme } from "./useTheme";
import { WorkbenchFrame } from "./WorkbenchFrame";

export function App() {
  const [lang, setLang] = useState<Language>("zh-TW");
  const [theme, toggleTheme] = useTheme();
  const toggleLanguage = () => setLang((current) => (current === "zh-TW" ? "en" : "zh-TW"));
  return (
    // The update check arrives with the update banner; until then its status stays "idle".
    <div className="app-root" data-update-check="idle">
      <WorkbenchFrame lang={lang} theme={theme} onToggleTheme={toggleTheme} onToggleLanguage={toggleLanguage} />
    </div>
  );
}
