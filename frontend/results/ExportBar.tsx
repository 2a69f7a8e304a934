// The export bar under the results table: Copy APA and Download CSV.
import { useEffect, useRef, useState } from "react";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import { apaSummary } from "./apaSummary";
import { createCopyFeedback, type CopyFeedback } from "./copyFeedback";
import { CSV_FILE_NAME, csvFile, type CsvInput } from "./csvExport";
import { saveFile } from "./saveFile";

interface ExportBarProps extends CsvInput {
  lang: Language;
}

function useCopyFeedback(): { copied: boolean; copy(text: string): void } {
  const [copied, setCopied] = useState(false);
  const feedback = useRef<CopyFeedback | null>(null);
  useEffect(() => {
    const current = createCopyFeedback((summary) => navigator.clipboard.writeText(summary), setCopied);
    feedback.current = current;
    return () => current.dispose();
  }, []);
  return { copied, copy: (summary) => feedback.current?.copy(summary) };
}

export function ExportBar({ lang, ...table }: ExportBarProps) {
  const { copied, copy } = useCopyFeedback();
  return (
    <div className="export-bar">
      <button
        type="button"
        className={copied ? "export-button export-button--copied" : "export-button"}
        onClick={() => copy(apaSummary(table.results))}
      >
        {text("export", lang, copied ? "copied" : "apa")}
      </button>
      <button type="button" className="export-button" onClick={() => saveFile(csvFile(table), CSV_FILE_NAME)}>
        {text("export", lang, "csv")}
      </button>
    </div>
  );
}
