// The theme button (names the current theme, offers the other) and the language button (names the
// other language).
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import type { Theme } from "./useTheme";

interface HeaderActionsProps {
  lang: Language;
  theme: Theme;
  onToggleTheme: () => void;
  onToggleLanguage: () => void;
}

export function HeaderActions({ lang, theme, onToggleTheme, onToggleLanguage }: HeaderActionsProps) {
  const dark = theme === "dark";
  const switchLabel = text("shell", lang, dark ? "themeSwitchToLight" : "themeSwitchToDark");
  return (
    <div className="header-actions">
      <button
        type="button"
        className="theme-button"
        aria-pressed={dark}
        aria-label={switchLabel}
        title={switchLabel}
        onClick={onToggleTheme}
      >
        <span aria-hidden="true">{dark ? "☼" : "☾"}</span>
        <span>{text("shell", lang, dark ? "themeDark" : "themeLight")}</span>
      </button>
      <button
        type="button"
        className="language-button"
        lang={lang === "zh-TW" ? "en" : "zh-Hant"}
        onClick={onToggleLanguage}
      >
        {text("shell", lang, "language")}
      </button>
    </div>
  );
}
