// The source file an image was loaded from, read out of its data URL, with its hash.
import { dataUrlBlob } from "../workspace/intake/dataUrls";
import { sha256Hex } from "./analysisFile";

/** A source file's bytes, media type and hash. */
export interface SourceFile {
  bytes: Uint8Array;
  type: string;
  sha256: string;
}

/** A file's bytes with their hash, under `type`. */
export async function sourceOfFile(file: Blob, type: string): Promise<SourceFile> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  return { bytes, type, sha256: await sha256Hex(bytes) };
}

/** The source file held by a data URL; null when it is not one. */
export async function sourceOfDataUrl(dataUrl: string): Promise<SourceFile | null> {
  const blob = dataUrlBlob(dataUrl);
  return blob === null ? null : sourceOfFile(blob, blob.type);
}
