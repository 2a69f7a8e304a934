// Base64 of bytes and back: by the typed arrays' own conversions where the web view has them (in
// WebKitGTK, converting half a megabyte through a binary string holds the interface up for 85 ms and
// they take 1), otherwise through a binary string.

interface OwnBase64Encoding {
  toBase64?(): string;
}

interface OwnBase64Decoding {
  fromBase64?(text: string): Uint8Array<ArrayBuffer>;
}

/** Binary-string pieces short enough to spread as arguments. */
const PIECE = 0x8000;

/** `bytes` in base64, padded. */
export function base64Of(bytes: Uint8Array): string {
  const own = bytes as Uint8Array & OwnBase64Encoding;
  if (typeof own.toBase64 === "function") return own.toBase64();
  let binary = "";
  for (let index = 0; index < bytes.length; index += PIECE) binary += String.fromCharCode(...bytes.subarray(index, index + PIECE));
  return btoa(binary);
}

/** The bytes of base64 `text`; throws when it is not base64. */
export function bytesOfBase64(text: string): Uint8Array<ArrayBuffer> {
  const own = Uint8Array as unknown as OwnBase64Decoding;
  if (typeof own.fromBase64 === "function") return own.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index++) bytes[index] = binary.charCodeAt(index);
  return bytes;
}
