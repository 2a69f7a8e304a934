// The analysis tool inside the workbench. Its state lives here, above the error boundary, so that
// it survives a failed drawing of the content and a retry.
import { ErrorBoundary } from "../shell/ErrorBoundary";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import { useWorkspace } from "./useWorkspace";

export function Workspace({ lang }: { lang: Language }) {
  const workspace = useWorkspace();
  return (
    <section className="workspace" data-engine-status={workspace.state.engineStatus}>
      <ErrorBoundary lang={lang}>
        <div className="upload-area">
          <p className="upload-area__empty">{text("tool", lang, "noImage")}</p>
        </div>
      </ErrorBoundary>
    </section>
  );
}
