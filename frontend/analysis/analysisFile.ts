// The analysis file: a ZIP holding analysis.json, settings.txt and each original image's bytes under
// images/<sha256>.<ext>. Writing packs them; reading unpacks, checks the document and every image
// against its hash, and refuses anything else.
import { strFromU8, strToU8, unzipSync, zipSync, type Zippable } from "fflate";
import { parseAnalysisDocument, type AnalysisDocument, type DocumentRefusal } from "./analysisDocument";

export const ANALYSIS_FILE_EXTENSION = ".maculon";
export const ANALYSIS_MEDIA_TYPE = "application/x-maculon-analysis";
const DOCUMENT_ENTRY = "analysis.json";
const SETTINGS_ENTRY = "settings.txt";

/** Why an analysis file is refused. */
export type FileRefusal = DocumentRefusal | "missing-image" | "hash-mismatch";

export interface AnalysisContents {
  document: AnalysisDocument;
  settingsText: string;
  /** Each image's original bytes, by archive entry. */
  images: ReadonlyMap<string, Uint8Array>;
}

export type ReadAnalysis = { ok: true; contents: AnalysisContents } | { ok: false; refusal: FileRefusal };

/** The lower-case hex SHA-256 of `bytes`. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** The archive entry of an image: its hash and the extension of its name (or of its media type). */
export function imageEntryName(sha256: string, name: string, mediaType: string): string {
  const fromName = /\.([A-Za-z0-9]{1,8})$/.exec(name)?.[1];
  const fromType = /^image\/([a-z0-9]+)/.exec(mediaType)?.[1];
  const extension = (fromName ?? fromType ?? "bin").toLowerCase();
  return `images/${sha256}.${extension}`;
}

/**
 * The form a packed file is wanted in: a blob, which a browser stores or downloads without copying it
 * on the interface thread, or its bytes, which the desktop host takes a piece at a time (making a blob
 * of them holds up WebKitGTK's interface thread for a third of a second at 32 MiB, even from a worker).
 */
export type PackedForm = "blob" | "bytes";

/** An analysis file's bytes as a blob of its media type. */
export function analysisFileBlob(bytes: Uint8Array): Blob {
  return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: ANALYSIS_MEDIA_TYPE });
}

/** An analysis file's bytes in `form`. */
export function analysisFileIn(bytes: Uint8Array, form: PackedForm): Blob | Uint8Array {
  return form === "bytes" ? bytes : analysisFileBlob(bytes);
}

/** The file's bytes: the document first (so a reader can refuse early), then the settings, then the images stored as they are. */
export function writeAnalysisFile({ document, settingsText, images }: AnalysisContents): Uint8Array {
  const entries: Zippable = {
    [DOCUMENT_ENTRY]: strToU8(JSON.stringify(document, null, 2)),
    [SETTINGS_ENTRY]: strToU8(settingsText),
  };
  for (const [entry, bytes] of images) entries[entry] = [bytes, { level: 0 }];
  const mtime = new Date(document.savedAt);
  return zipSync(entries, { level: 6, mtime: Number.isNaN(mtime.getTime()) ? new Date() : mtime });
}

const ZIP_SIGNATURE = [0x50, 0x4b, 0x03, 0x04];

function unpacked(bytes: Uint8Array): Record<string, Uint8Array> | FileRefusal {
  if (!ZIP_SIGNATURE.every((byte, index) => bytes[index] === byte)) return "foreign";
  try {
    return unzipSync(bytes);
  } catch {
    return "damaged";
  }
}

/** The analysis in `bytes`, or why it is refused. Nothing is trusted until every image matches its hash. */
export async function readAnalysisFile(bytes: Uint8Array): Promise<ReadAnalysis> {
  const entries = unpacked(bytes);
  if (typeof entries === "string") return { ok: false, refusal: entries };
  const documentBytes = entries[DOCUMENT_ENTRY];
  if (documentBytes === undefined) return { ok: false, refusal: "foreign" };
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(documentBytes);
  } catch {
    return { ok: false, refusal: "damaged" };
  }
  const parsed = parseAnalysisDocument(text);
  if (!parsed.ok) return parsed;
  const document = parsed.value;
  const images = new Map<string, Uint8Array>();
  for (const image of document.images) {
    const imageBytes = entries[image.file];
    if (imageBytes === undefined) return { ok: false, refusal: "missing-image" };
    if (imageBytes.length !== image.byteLength || (await sha256Hex(imageBytes)) !== image.sha256) {
      return { ok: false, refusal: "hash-mismatch" };
    }
    images.set(image.file, imageBytes);
  }
  const settings = entries[SETTINGS_ENTRY];
  return { ok: true, contents: { document, settingsText: settings ? strFromU8(settings) : "", images } };
}
