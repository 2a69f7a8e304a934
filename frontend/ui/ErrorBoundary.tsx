// Shields the frame from a failure while the workspace content is drawn: the content is replaced
// by an error card until the retry button draws it again.
import { Component, type ReactNode } from "react";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";

interface ErrorBoundaryProps {
  lang: Language;
  children: ReactNode;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const { lang } = this.props;
    return (
      <div className="tool-container error-boundary tone-error" role="alert">
        <div className="error-boundary__icon">⚠️</div>
        <h2 className="error-boundary__title">{text("error", lang, "title")}</h2>
        <p className="error-boundary__desc">{text("error", lang, "desc")}</p>
        <button type="button" className="tool-btn-accent" onClick={() => this.setState({ failed: false })}>
          {text("error", lang, "retry")}
        </button>
      </div>
    );
  }
}
