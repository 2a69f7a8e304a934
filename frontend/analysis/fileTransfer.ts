// Saving and opening files: through the system's file dialogs in the desktop program, through a
// download and the browser's file chooser in a plain browser.
import { desktopHost } from "../host/hostBridge";
import { saveFile } from "../results/saveFile";
import { ANALYSIS_FILE_EXTENSION, ANALYSIS_MEDIA_TYPE } from "./analysisFile";
import { HostFiles, type SaveKind } from "./hostFiles";

export interface ChosenFile {
  name: string;
  bytes: Uint8Array;
}

/** One file to save: the dialog's title, its suggested name, its kind, its bytes and what goes beside it (same name, other extension). */
export interface FileToSave {
  title: string;
  name: string;
  kind: SaveKind;
  blob: Blob;
  beside?: { extension: string; blob: Blob };
}

export function hostFiles(): HostFiles | null {
  const host = desktopHost();
  return host === null ? null : new HostFiles(host);
}

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

function withExtension(name: string, extension: string): string {
  return name.replace(/\.[^./\\]*$/, "") + extension;
}

/** Saves the file (and the one beside it); false when the user cancelled the dialog. */
export async function saveChosenFile({ title, name, kind, blob, beside }: FileToSave): Promise<boolean> {
  const files = hostFiles();
  if (files === null) {
    saveFile(blob, name);
    if (beside) saveFile(beside.blob, withExtension(name, beside.extension));
    return true;
  }
  const handle = await files.chooseSaveTarget(name, kind, title);
  if (handle === null) return false;
  const besideHandle = beside ? await files.besideTarget(handle, beside.extension) : null;
  await files.write(handle, blob);
  if (beside && besideHandle !== null) await files.write(besideHandle, beside.blob);
  return true;
}

/** The browser's file chooser for analysis files; null when nothing was chosen. */
function chooseInBrowser(): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = `${ANALYSIS_FILE_EXTENSION},${ANALYSIS_MEDIA_TYPE}`;
    input.addEventListener("change", () => resolve(input.files?.[0] ?? null));
    input.addEventListener("cancel", () => resolve(null));
    input.click();
  });
}

/** The analysis file the user chooses to open (`title` heads the dialog); null when the choice was cancelled. */
export async function chooseAnalysisFile(title: string): Promise<ChosenFile | null> {
  const files = hostFiles();
  if (files === null) {
    const file = await chooseInBrowser();
    return file === null ? null : { name: file.name, bytes: await bytesOf(file) };
  }
  const source = await files.chooseSource(title);
  return source === null ? null : { name: source.name, bytes: await files.read(source) };
}

/** The analysis file the desktop program was started with, if any. */
export async function startupAnalysisFile(): Promise<ChosenFile | null> {
  const files = hostFiles();
  const source = files === null ? null : await files.startupSource();
  return source === null || files === null ? null : { name: source.name, bytes: await files.read(source) };
}
