// @ts-check
// Test images made on the spot: PNGs and TIFFs encoded here, JPEGs encoded by the browser's own canvas.
import { crc32, deflateSync } from "node:zlib";

/** @param {string} type @param {Buffer} data */
function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** @param {number} width @param {number} height @param {number} bitDepth @param {number} colourType @param {Buffer} rows */
function png(width, height, bitDepth, colourType, rows) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = bitDepth;
  header[9] = colourType;
  return Buffer.concat([PNG_SIGNATURE, chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

/** @typedef {readonly [number, number, number]} Rgb */

/**
 * A PNG of unfiltered rows of `pixelBytes` bytes a pixel, `write` putting pixel (x, y) into `rows` at `at`.
 * @param {number} width @param {number} height @param {number} bitDepth @param {number} colourType @param {number} pixelBytes
 * @param {(rows: Buffer, at: number, x: number, y: number) => void} write
 */
function pngOfPixels(width, height, bitDepth, colourType, pixelBytes, write) {
  const stride = 1 + pixelBytes * width;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) write(rows, y * stride + 1 + pixelBytes * x, x, y);
  }
  return png(width, height, bitDepth, colourType, rows);
}

/**
 * An 8-bit RGB PNG whose pixel (x, y) has the colour `pixel(x, y)`.
 * @param {number} width @param {number} height @param {(x: number, y: number) => Rgb} pixel
 */
export function rgbPng(width, height, pixel) {
  return pngOfPixels(width, height, 8, 2, 3, (rows, at, x, y) => rows.set(pixel(x, y), at));
}

/**
 * An 8-bit RGBA PNG whose pixel (x, y) has the colour and alpha `pixel(x, y)`.
 * @param {number} width @param {number} height @param {(x: number, y: number) => readonly [number, number, number, number]} pixel
 */
export function rgbaPng(width, height, pixel) {
  return pngOfPixels(width, height, 8, 6, 4, (rows, at, x, y) => rows.set(pixel(x, y), at));
}

/**
 * A 16-bit greyscale PNG whose pixel (x, y) has the level `level(x, y)` (0 … 65535).
 * @param {number} width @param {number} height @param {(x: number, y: number) => number} level
 */
export function grey16Png(width, height, level) {
  return pngOfPixels(width, height, 16, 0, 2, (rows, at, x, y) => rows.writeUInt16BE(level(x, y), at));
}

/**
 * A 16-bit grey (one channel) or RGB (three channels) PNG whose sample (x, y, c) is `sample(x, y, c)`.
 * @param {number} width @param {number} height @param {1 | 3} channels @param {(x: number, y: number, c: number) => number} sample
 */
export function sixteenBitPng(width, height, channels, sample) {
  const stride = 1 + 2 * channels * width;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      for (let c = 0; c < channels; c++) rows.writeUInt16BE(sample(x, y, c), y * stride + 1 + 2 * (x * channels + c));
    }
  }
  return png(width, height, 16, channels === 3 ? 2 : 0, rows);
}

/** A 1-bit white PNG: a huge picture in a small file. @param {number} width @param {number} height */
export function whiteBitmapPng(width, height) {
  const row = Buffer.alloc(1 + Math.ceil(width / 8), 0xff);
  row[0] = 0;
  return png(width, height, 1, 0, Buffer.concat(Array.from({ length: height }, () => row)));
}

/**
 * A dot blot: a light membrane with a dark disc of radius 12 at every point of `discs`.
 * @param {number} width @param {number} height @param {readonly { x: number, y: number }[]} discs
 */
export function blotPng(width, height, discs) {
  return rgbPng(width, height, (x, y) =>
    discs.some((disc) => (x - disc.x) ** 2 + (y - disc.y) ** 2 <= 144) ? [40, 40, 40] : [230, 225, 215],
  );
}

/**
 * A JPEG encoded by the page's canvas: a gradient with a dark rectangle, the middle third unless
 * `dark` says where.
 * @param {import("playwright-core").Page} page @param {number} width @param {number} height
 * @param {{ x: number, y: number, width: number, height: number }} [dark]
 */
export async function browserJpeg(page, width, height, dark = { x: width / 3, y: height / 3, width: width / 3, height: height / 3 }) {
  const base64 = await page.evaluate(
    async ({ width, height, dark }) => {
      const surface = new OffscreenCanvas(width, height);
      const context = /** @type {OffscreenCanvasRenderingContext2D} */ (surface.getContext("2d"));
      const gradient = context.createLinearGradient(0, 0, width, height);
      gradient.addColorStop(0, "#f0e8d8");
      gradient.addColorStop(1, "#b0a890");
      context.fillStyle = gradient;
      context.fillRect(0, 0, width, height);
      context.fillStyle = "#202020";
      context.fillRect(dark.x, dark.y, dark.width, dark.height);
      const bytes = new Uint8Array(await (await surface.convertToBlob({ type: "image/jpeg", quality: 0.9 })).arrayBuffer());
      let binary = "";
      for (let index = 0; index < bytes.length; index += 0x8000) binary += String.fromCharCode(...bytes.subarray(index, index + 0x8000));
      return btoa(binary);
    },
    { width, height, dark },
  );
  return Buffer.from(base64, "base64");
}

/**
 * The JPEG with an Exif segment that gives its orientation (1 to 8, as a camera writes it), put
 * right after the start marker.
 * @param {Buffer} jpeg @param {number} orientation
 */
export function withOrientation(jpeg, orientation) {
  // A little-endian TIFF header and one directory of one entry: Orientation (0x0112), a SHORT.
  const tiff = Buffer.from([0x49, 0x49, 0x2a, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0]);
  const payload = Buffer.concat([Buffer.from("Exif\0\0", "binary"), tiff]);
  const length = payload.length + 2;
  const segment = Buffer.concat([Buffer.from([0xff, 0xe1, length >> 8, length & 0xff]), payload]);
  return Buffer.concat([jpeg.subarray(0, 2), segment, jpeg.subarray(2)]);
}

/** PackBits: runs of three or more equal bytes as repeat runs, the rest as literal runs. @param {Buffer} bytes */
function packBits(bytes) {
  /** @type {number[]} */
  const out = [];
  let index = 0;
  while (index < bytes.length) {
    let run = 1;
    while (index + run < bytes.length && run < 128 && bytes[index + run] === bytes[index]) run++;
    if (run >= 3) {
      out.push(257 - run, /** @type {number} */ (bytes[index]));
      index += run;
      continue;
    }
    const start = index;
    while (index < bytes.length && index - start < 128) {
      if (index + 2 < bytes.length && bytes[index] === bytes[index + 1] && bytes[index] === bytes[index + 2]) break;
      index++;
    }
    out.push(index - start - 1, ...bytes.subarray(start, index));
  }
  return Buffer.from(out);
}

/**
 * @typedef {object} TiffLayout
 * @property {8 | 16} [bits] bits per sample (16)
 * @property {number} [channels] samples per pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA (1)
 * @property {"none" | "packbits" | "deflate"} [compression] ("none")
 * @property {{ rowsPerStrip: number } | { tileWidth: number, tileHeight: number }} [pieces] (one strip)
 * @property {boolean} [bigEndian] (false)
 */

/**
 * A TIFF of one image whose sample (x, y, c) is `sample(x, y, c)`.
 * @param {number} width @param {number} height @param {(x: number, y: number, c: number) => number} sample
 * @param {TiffLayout} [layout]
 */
export function tiffFile(width, height, sample, layout = {}) {
  const { bits = 16, channels = 1, compression = "none", pieces = { rowsPerStrip: height }, bigEndian = false } = layout;
  const bytesPerSample = bits / 8;
  const tiled = "tileWidth" in pieces;
  const pieceWidth = tiled ? pieces.tileWidth : width;
  const pieceHeight = tiled ? pieces.tileHeight : pieces.rowsPerStrip;
  const across = Math.ceil(width / pieceWidth);
  const down = Math.ceil(height / pieceHeight);
  /** @type {Buffer[]} */
  const stored = [];
  for (let py = 0; py < down; py++) {
    for (let px = 0; px < across; px++) {
      const rows = tiled ? pieceHeight : Math.min(pieceHeight, height - py * pieceHeight);
      const raw = Buffer.alloc(pieceWidth * rows * channels * bytesPerSample);
      for (let y = 0; y < rows; y++) {
        for (let x = 0; x < pieceWidth; x++) {
          const ix = px * pieceWidth + x;
          const iy = py * pieceHeight + y;
          for (let c = 0; c < channels; c++) {
            const value = ix < width && iy < height ? sample(ix, iy, c) : 0;
            const at = ((y * pieceWidth + x) * channels + c) * bytesPerSample;
            if (bits === 8) raw[at] = value;
            else if (bigEndian) raw.writeUInt16BE(value, at);
            else raw.writeUInt16LE(value, at);
          }
        }
      }
      stored.push(compression === "packbits" ? packBits(raw) : compression === "deflate" ? deflateSync(raw) : raw);
    }
  }
  const compressionCode = { none: 1, packbits: 32773, deflate: 8 }[compression];
  const SHORT = 3;
  const LONG = 4;
  /** @type {[number, number, number[]][]} */
  const entries = [
    [256, LONG, [width]],
    [257, LONG, [height]],
    [258, SHORT, Array(channels).fill(bits)],
    [259, SHORT, [compressionCode]],
    [262, SHORT, [channels >= 3 ? 2 : 1]],
    [tiled ? 324 : 273, LONG, stored.map(() => 0)], // the offsets, filled in below
    [277, SHORT, [channels]],
    ...(channels === 2 || channels === 4 ? [/** @type {[number, number, number[]]} */ ([338, SHORT, [2]])] : []),
  ];
  if (tiled) entries.push([322, LONG, [pieceWidth]], [323, LONG, [pieceHeight]], [325, LONG, stored.map((b) => b.length)]);
  else entries.push([278, LONG, [pieceHeight]], [279, LONG, stored.map((b) => b.length)]);
  entries.sort((a, b) => a[0] - b[0]);
  const ifdLength = 2 + 12 * entries.length + 4;
  let extraOffset = 8 + ifdLength;
  const extras = entries.map(([, type, values]) => {
    const length = values.length * (type === SHORT ? 2 : 4);
    return length > 4 ? length : 0;
  });
  const piecesOffset = extraOffset + extras.reduce((sum, length) => sum + length + (length % 2), 0);
  /** @type {number[]} */
  const offsets = [];
  let next = piecesOffset;
  for (const piece of stored) {
    offsets.push(next);
    next += piece.length;
  }
  for (const entry of entries) if (entry[0] === 273 || entry[0] === 324) entry[2] = offsets;
  const file = Buffer.alloc(next);
  const u16 = (/** @type {number} */ value, /** @type {number} */ at) => (bigEndian ? file.writeUInt16BE(value, at) : file.writeUInt16LE(value, at));
  const u32 = (/** @type {number} */ value, /** @type {number} */ at) => (bigEndian ? file.writeUInt32BE(value, at) : file.writeUInt32LE(value, at));
  file.write(bigEndian ? "MM" : "II", 0, "latin1");
  u16(42, 2);
  u32(8, 4);
  u16(entries.length, 8);
  entries.forEach(([tag, type, values], index) => {
    const at = 10 + 12 * index;
    u16(tag, at);
    u16(type, at + 2);
    u32(values.length, at + 4);
    const size = type === SHORT ? 2 : 4;
    let target = at + 8;
    if (values.length * size > 4) {
      u32(extraOffset, at + 8);
      target = extraOffset;
      extraOffset += values.length * size + ((values.length * size) % 2);
    }
    values.forEach((value, k) => (size === 2 ? u16(value, target + 2 * k) : u32(value, target + 4 * k)));
  });
  stored.forEach((piece, index) => piece.copy(file, /** @type {number} */ (offsets[index])));
  return file;
}
