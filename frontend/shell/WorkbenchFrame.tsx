// The workbench around the analysis tool: header, introduction with the engine note, the
// workspace or batch mode, and the footer.
import { useState } from "react";
import { saveBatchAnalysis } from "../analysis/batchAnalysis";
import { BatchMode } from "../batch/BatchMode";
import { batchSetupFrom } from "../batch/batchSetup";
import { openBatch, type OpenBatch } from "../batch/useBatchRun";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import { AnalysisWorkspace } from "../analysis/AnalysisWorkspace";
import { HeaderActions } from "./HeaderActions";
import type { Theme } from "./useTheme";

interface WorkbenchFrameProps {
  lang: Language;
  theme: Theme;
  onToggleTheme: () => void;
  onToggleLanguage: () => void;
}

export function WorkbenchFrame({ lang, theme, onToggleTheme, onToggleLanguage }: WorkbenchFrameProps) {
  const [batch, setBatch] = useState<OpenBatch | null>(null);
  return (
    <div className="app-shell app-shell--workbench">
      <header className="app-header">
        <div className="brand-lockup">
          <span className="brand-mark" aria-hidden="true">
            ◌
          </span>
          <div>
            <div className="brand-name">Maculon</div>
            <div className="brand-caption">{text("shell", lang, "workspace")}</div>
          </div>
        </div>
        <HeaderActions lang={lang} theme={theme} onToggleTheme={onToggleTheme} onToggleLanguage={onToggleLanguage} />
      </header>
      <main className="workbench-main">
        <section className="workbench-intro">
          <div>
            <div className="section-kicker">LOCAL-FIRST TOOL</div>
            <h1>{text("shell", lang, "title")}</h1>
            <p>{text("shell", lang, "subtitle")}</p>
          </div>
          <div className="engine-note">
            <span className="engine-note__dot" aria-hidden="true" />
            <div>
              <strong>{text("shell", lang, "engine")}</strong>
              <span className="engine-note__hint">{text("shell", lang, "engineHint")}</span>
            </div>
          </div>
        </section>
        <AnalysisWorkspace
          lang={lang}
          hidden={batch !== null}
          onOpenBatch={(workspace) => setBatch(openBatch(batchSetupFrom(workspace)))}
          onOpenSavedBatch={setBatch}
        />
        {batch !== null && (
          <BatchMode
            lang={lang}
            batch={batch}
            onClose={() => setBatch(null)}
            onSave={(items) => saveBatchAnalysis(lang, items, batch.setup)}
          />
        )}
      </main>
      <footer className="app-footer">{text("shell", lang, "privacy")}</footer>
    </div>
  );
}
