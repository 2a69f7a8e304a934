// The colour theme: read from the persistent store at start, written to the document root and back
// to the store whenever it takes a value.
import { useEffect, useState } from "react";
import { readStoredText, writeStoredText } from "../storage/persistentStore";

export type Theme = "light" | "dark";

export const THEME_STORE_KEY = "maculon-theme";

/** Only the exact stored value "dark" starts the dark theme. */
function storedTheme(): Theme {
  return readStoredText(THEME_STORE_KEY) === "dark" ? "dark" : "light";
}

export function useTheme(): [Theme, () => void] {
  const [theme, setTheme] = useState(storedTheme);
  useEffect(() => {
    document.documentElement.dataset["theme"] = theme;
    writeStoredText(THEME_STORE_KEY, theme);
  }, [theme]);
  const toggleTheme = () => setTheme((current) => (current === "light" ? "dark" : "light"));
  return [theme, toggleTheme];
}
