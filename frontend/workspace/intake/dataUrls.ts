// Data URLs: a file's content read as one, and one's bytes back as a blob.
import { bytesOfBase64 } from "../../ui/base64";

/** The content of `blob` as a base64 data URL with its media type. */
export function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

const BASE64_DATA_URL_HEAD = /^data:([^;,]*)(?:;[^,]*)?;base64,/;

/** The media type a base64 data URL names; null for any other URL. */
export function dataUrlType(url: string): string | null {
  return BASE64_DATA_URL_HEAD.exec(url)?.[1] ?? null;
}

/** The bytes of a base64 data URL as a blob; null for any other URL. */
export function dataUrlBlob(url: string): Blob | null {
  const match = BASE64_DATA_URL_HEAD.exec(url);
  if (match === null) return null;
  return new Blob([bytesOfBase64(url.slice(match[0].length))], { type: match[1] ?? "" });
}
