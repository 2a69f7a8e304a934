// The window tells the page when it could not save a download; the page keeps the latest failure
// until the user dismisses it.
import { useEffect, useState } from "react";

export const DOWNLOAD_FAILED_EVENT = "maculon:download-failed";

export interface DownloadFailure {
  fileName: string;
  reason: string;
}

/** The failure an event from the window describes; fields it lacks read as empty. */
export function downloadFailure(event: Event): DownloadFailure {
  const detail: unknown = (event as CustomEvent<unknown>).detail;
  const field = (key: string) => {
    const value = typeof detail === "object" && detail !== null ? (detail as Record<string, unknown>)[key] : undefined;
    return typeof value === "string" ? value : "";
  };
  return { fileName: field("fileName"), reason: field("reason") };
}

export function useDownloadFailure(): { failure: DownloadFailure | null; dismiss: () => void } {
  const [failure, setFailure] = useState<DownloadFailure | null>(null);
  useEffect(() => {
    const listener = (event: Event) => setFailure(downloadFailure(event));
    window.addEventListener(DOWNLOAD_FAILED_EVENT, listener);
    return () => window.removeEventListener(DOWNLOAD_FAILED_EVENT, listener);
  }, []);
  return { failure, dismiss: () => setFailure(null) };
}
