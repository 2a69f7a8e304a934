// Browsers draw a PNG or JPEG whose data stops early as far as it goes and report it decoded. The
// file-reading step refuses such files by walking their structure up to the end marker.

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function startsWith(bytes: Uint8Array, prefix: readonly number[]): boolean {
  return prefix.every((value, index) => bytes[index] === value);
}

/** Whether the chunks, each length, type, data and CRC, run whole up to an IEND chunk. */
function pngReachesEnd(bytes: Uint8Array): boolean {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let offset = PNG_SIGNATURE.length;
  while (offset + 12 <= bytes.length) {
    const dataLength = view.getUint32(offset);
    const type = String.fromCharCode(...bytes.subarray(offset + 4, offset + 8));
    const next = offset + 12 + dataLength;
    if (next > bytes.length) return false;
    if (type === "IEND") return true;
    offset = next;
  }
  return false;
}

const EOI = 0xd9;
const SOS = 0xda;

/** Markers that stand alone, without a length: TEM and the restart markers RST0 … RST7. */
function isStandaloneMarker(marker: number): boolean {
  return marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

/** Whether the segments, and the entropy-coded data after each scan header, run up to an EOI marker. */
function jpegReachesEnd(bytes: Uint8Array): boolean {
  let offset = 2;
  while (offset + 1 < bytes.length) {
    if (bytes[offset] !== 0xff) return false;
    const marker = bytes[offset + 1] as number;
    if (marker === 0xff) {
      offset += 1; // fill byte
      continue;
    }
    if (marker === EOI) return true;
    if (isStandaloneMarker(marker)) {
      offset += 2;
      continue;
    }
    if (offset + 3 >= bytes.length) return false;
    offset += 2 + ((bytes[offset + 2] as number) << 8) + (bytes[offset + 3] as number);
    if (marker !== SOS) continue;
    // Entropy-coded data: 0xFF is followed by a stuffed zero or a restart marker until the next marker.
    while (offset + 1 < bytes.length) {
      const following = bytes[offset + 1] as number;
      if (bytes[offset] === 0xff && following !== 0 && !isStandaloneMarker(following) && following !== 0xff) break;
      offset += 1;
    }
  }
  return false;
}

/** True for a PNG or JPEG whose data ends before its end marker; other formats are left to the decoder. */
export function isTruncatedImage(bytes: Uint8Array): boolean {
  if (startsWith(bytes, PNG_SIGNATURE)) return !pngReachesEnd(bytes);
  if (startsWith(bytes, [0xff, 0xd8])) return !jpegReachesEnd(bytes);
  return false;
}
