// The first image of a TIFF file as a picture of 8- or 16-bit channels, decoded by the `tiff` package.
// That decoder reads strips in every compression it knows, but refuses PackBits and, in tiles, keeps
// only the first channel of each pixel. Those files go through it one strip or tile at a time instead:
// each is handed to it as a file of its own holding one uncompressed or compressed strip (PackBits
// unpacked here first), and the pieces are put together.
import { decode, type TiffIfd } from "tiff";
import type { Picture } from "../../engine-adapter/AnalysisEngine";
import { ImageRefusal } from "./imageRefusal";

const Compression = { none: 1, lzw: 5, deflate: 8, adobeDeflate: 32946, packBits: 32773 } as const;
const KNOWN_COMPRESSIONS: readonly number[] = Object.values(Compression);
const WHITE_IS_ZERO = 0;
const BLACK_IS_ZERO = 1;
const RGB = 2;

/** The first image's description, without its data; refuses what cannot be read. */
export function tiffHeader(bytes: Uint8Array): TiffIfd {
  let ifd: TiffIfd | undefined;
  try {
    [ifd] = decode(bytes, { pages: [0], ignoreImageData: true });
  } catch {
    throw new ImageRefusal("fileDamaged");
  }
  if (ifd === undefined) throw new ImageRefusal("fileDamaged");
  const supported =
    (ifd.bitsPerSample === 8 || ifd.bitsPerSample === 16) &&
    ifd.sampleFormat === 1 &&
    [WHITE_IS_ZERO, BLACK_IS_ZERO, RGB].includes(ifd.type) &&
    ifd.samplesPerPixel >= 1 &&
    ifd.samplesPerPixel <= 4 &&
    ifd.planarConfiguration === 1 &&
    (ifd.orientation === undefined || ifd.orientation === 1) &&
    KNOWN_COMPRESSIONS.includes(ifd.compression);
  if (!supported) throw new ImageRefusal("unsupportedImage");
  return ifd;
}

/** The first image of a TIFF file whose header `tiffHeader` accepted. */
export function decodeTiff(bytes: Uint8Array, header: TiffIfd): Picture {
  const { width, height, samplesPerPixel: channels } = header;
  // A file cut short loses the end of its strips or tiles: refused before the decoder meets it.
  if (pieces(header).some((piece) => piece.offset + piece.byteCount > bytes.length)) throw new ImageRefusal("fileDamaged");
  let data: Uint8Array | Uint16Array | undefined;
  try {
    data =
      header.tiled || header.compression === Compression.packBits
        ? assembledFromPieces(bytes, header)
        : decode(bytes, { pages: [0] })[0]?.data as Uint8Array | Uint16Array | undefined;
  } catch {
    throw new ImageRefusal("fileDamaged");
  }
  if (data === undefined || data.length !== width * height * channels) throw new ImageRefusal("fileDamaged");
  return { data, width, height, channels };
}

interface Piece {
  offset: number;
  byteCount: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The strips or tiles of the first image: where each lies in the file and in the image. */
function pieces(header: TiffIfd): Piece[] {
  const { width, height } = header;
  if (header.tiled) {
    const tileWidth = header.tileWidth as number;
    const tileHeight = header.tileHeight as number;
    const across = Math.ceil(width / tileWidth);
    return Array.from(header.tileOffsets, (offset, index) => ({
      offset,
      byteCount: header.tileByteCounts[index] as number,
      x: (index % across) * tileWidth,
      y: Math.floor(index / across) * tileHeight,
      width: tileWidth,
      height: tileHeight,
    }));
  }
  const rows = Math.min(header.rowsPerStrip, height);
  return Array.from(header.stripOffsets, (offset, index) => ({
    offset,
    byteCount: header.stripByteCounts[index] as number,
    x: 0,
    y: index * rows,
    width,
    height: Math.min(rows, height - index * rows),
  }));
}

function assembledFromPieces(bytes: Uint8Array, header: TiffIfd): Uint8Array | Uint16Array {
  const { width, height, samplesPerPixel: channels } = header;
  const data = header.bitsPerSample === 16 ? new Uint16Array(width * height * channels) : new Uint8Array(width * height * channels);
  const littleEndian = bytes[0] === 0x49;
  for (const piece of pieces(header)) {
    if (piece.y >= height) continue;
    let stored = bytes.subarray(piece.offset, piece.offset + piece.byteCount);
    let compression = header.compression;
    if (compression === Compression.packBits) {
      stored = unpackBits(stored, piece.width * piece.height * channels * (header.bitsPerSample / 8));
      compression = Compression.none;
    }
    const file = singlePieceTiff(stored, piece, header, compression, littleEndian);
    const pieceData = decode(file)[0]?.data;
    if (pieceData === undefined || pieceData.length !== piece.width * piece.height * channels) {
      throw new Error("a strip or tile decodes to the wrong size");
    }
    const columns = Math.min(piece.width, width - piece.x) * channels;
    for (let row = 0; row < piece.height && piece.y + row < height; row++) {
      const from = row * piece.width * channels;
      data.set(pieceData.subarray(from, from + columns), ((piece.y + row) * width + piece.x) * channels);
    }
  }
  return data;
}

/** PackBits run-length decoding of exactly `length` bytes; throws when the data end first. */
export function unpackBits(packed: Uint8Array, length: number): Uint8Array {
  const out = new Uint8Array(length);
  let read = 0;
  let written = 0;
  while (written < length) {
    if (read >= packed.length) throw new Error("PackBits data end early");
    const header = ((packed[read++] as number) << 24) >> 24;
    if (header >= 0) {
      const count = header + 1;
      if (read + count > packed.length || written + count > length) throw new Error("PackBits literal run too long");
      out.set(packed.subarray(read, read + count), written);
      read += count;
      written += count;
    } else if (header !== -128) {
      const count = 1 - header;
      if (read >= packed.length || written + count > length) throw new Error("PackBits repeat run too long");
      out.fill(packed[read++] as number, written, written + count);
      written += count;
    }
  }
  return out;
}

/** A TIFF file holding one piece as its only strip, with the first image's sample layout. */
function singlePieceTiff(
  stored: Uint8Array,
  piece: Piece,
  header: TiffIfd,
  compression: number,
  littleEndian: boolean,
): Uint8Array {
  const SHORT = 3;
  const LONG = 4;
  const entries: [tag: number, type: number, value: number][] = [
    [256, LONG, piece.width],
    [257, LONG, piece.height],
    [258, SHORT, header.bitsPerSample],
    [259, SHORT, compression],
    [262, SHORT, header.type],
    [273, LONG, 0], // the strip's offset, filled in below
    [277, SHORT, header.samplesPerPixel],
    [278, LONG, piece.height],
    [279, LONG, stored.length],
    [317, SHORT, header.predictor],
  ];
  const extra = header.extraSamples?.[0];
  if (extra !== undefined) entries.push([338, SHORT, extra]);
  const ifdLength = 2 + 12 * entries.length + 4;
  const dataOffset = 8 + ifdLength;
  const file = new Uint8Array(dataOffset + stored.length);
  const view = new DataView(file.buffer);
  file.set(littleEndian ? [0x49, 0x49] : [0x4d, 0x4d]);
  view.setUint16(2, 42, littleEndian);
  view.setUint32(4, 8, littleEndian);
  view.setUint16(8, entries.length, littleEndian);
  entries.forEach(([tag, type, value], index) => {
    const at = 10 + 12 * index;
    view.setUint16(at, tag, littleEndian);
    view.setUint16(at + 2, type, littleEndian);
    view.setUint32(at + 4, 1, littleEndian);
    if (type === SHORT) view.setUint16(at + 8, value, littleEndian);
    else view.setUint32(at + 8, tag === 273 ? dataOffset : value, littleEndian);
  });
  file.set(stored, dataOffset);
  return file;
}
