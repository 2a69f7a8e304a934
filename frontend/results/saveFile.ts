// Hands a file to the window's download handling under a suggested name.

// Control characters (line breaks among them) and the Unicode line and paragraph separators: a name
// holding any of them would not be saved at all.
const UNSAVABLE_CHARACTERS = /[\p{Cc}\u2028\u2029]/gu;

/** `fileName` without the characters no saved file name may hold; "download" when nothing is left. */
function downloadName(fileName: string): string {
  return fileName.replace(UNSAVABLE_CHARACTERS, "") || "download";
}

export function saveFile(content: Blob, fileName: string): void {
  const url = URL.createObjectURL(content);
  const link = document.createElement("a");
  link.href = url;
  link.download = downloadName(fileName);
  link.click();
  URL.revokeObjectURL(url);
}
