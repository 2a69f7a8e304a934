// @ts-check
// Test images made on the spot: PNGs encoded here, JPEGs encoded by the browser's own canvas.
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
 * An 8-bit RGB PNG whose pixel (x, y) has the colour `pixel(x, y)`.
 * @param {number} width @param {number} height @param {(x: number, y: number) => Rgb} pixel
 */
export function rgbPng(width, height, pixel) {
  const stride = 1 + 3 * width;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) rows.set(pixel(x, y), y * stride + 1 + 3 * x);
  }
  return png(width, height, 8, 2, rows);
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
 * A JPEG encoded by the page's canvas: a gradient with a dark square in the middle.
 * @param {import("playwright-core").Page} page @param {number} width @param {number} height
 */
export async function browserJpeg(page, width, height) {
  const base64 = await page.evaluate(
    async ({ width, height }) => {
      const surface = new OffscreenCanvas(width, height);
      const context = /** @type {OffscreenCanvasRenderingContext2D} */ (surface.getContext("2d"));
      const gradient = context.createLinearGradient(0, 0, width, height);
      gradient.addColorStop(0, "#f0e8d8");
      gradient.addColorStop(1, "#b0a890");
      context.fillStyle = gradient;
      context.fillRect(0, 0, width, height);
      context.fillStyle = "#202020";
      context.fillRect(width / 3, height / 3, width / 3, height / 3);
      const bytes = new Uint8Array(await (await surface.convertToBlob({ type: "image/jpeg", quality: 0.9 })).arrayBuffer());
      let binary = "";
      for (let index = 0; index < bytes.length; index += 0x8000) binary += String.fromCharCode(...bytes.subarray(index, index + 0x8000));
      return btoa(binary);
    },
    { width, height },
  );
  return Buffer.from(base64, "base64");
}
