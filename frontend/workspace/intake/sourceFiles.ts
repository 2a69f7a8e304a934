// The files the latest images were chosen from, by the data URL that holds each one's content: handing
// a worker the file costs the interface thread nothing, where handing it a data URL of tens of
// megabytes copies the whole text first.

/** As many as the recent images, and the working image besides. */
const REMEMBERED = 6;

const remembered: { dataUrl: string; file: Blob }[] = [];

/** Remembers that `dataUrl` holds the content of `file`. */
export function rememberSourceFile(dataUrl: string, file: Blob): void {
  const known = remembered.findIndex((entry) => entry.dataUrl === dataUrl);
  if (known >= 0) remembered.splice(known, 1);
  remembered.push({ dataUrl, file });
  if (remembered.length > REMEMBERED) remembered.shift();
}

/** The file whose content `dataUrl` holds, when it is one of those remembered. */
export function rememberedSourceFile(dataUrl: string): Blob | null {
  // The same text is mostly the very same string, which compares at once.
  return remembered.find((entry) => entry.dataUrl === dataUrl)?.file ?? null;
}
