// Test images made on the spot: PNGs encoded here, JPEGs encoded by the browser's own canvas.
import { crc32, deflateSync } from "node:zlib";
import type { Page } from "playwright-core";

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function png(width: number, height: number, bitDepth: number, colourType: number, rows: Buffer): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = bitDepth;
  header[9] = colourType;
  return Buffer.concat([
    PNG_SIGNATURE,
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

export type Rgb = readonly [number, number, number];

/** An 8-bit RGB PNG whose pixel (x, y) has the colour `pixel(x, y)`. */
export function rgbPng(width: number, height: number, pixel: (x: number, y: number) => Rgb): Buffer {
  const stride = 1 + 3 * width;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) rows.set(pixel(x, y), y * stride + 1 + 3 * x);
  }
  return png(width, height, 8, 2, rows);
}

/** A 1-bit white PNG: a huge picture in a small file. */
export function whiteBitmapPng(width: number, height: number): Buffer {
  const row = Buffer.alloc(1 + Math.ceil(width / 8), 0xff);
  row[0] = 0;
  return png(width, height, 1, 0, Buffer.concat(Array.from({ length: height }, () => row)));
}

/** A dot blot: a light membrane with a dark disc of radius 12 at every point of `discs`. */
export function blotPng(width: number, height: number, discs: readonly { x: number; y: number }[]): Buffer {
  return rgbPng(width, height, (x, y) =>
    discs.some((disc) => (x - disc.x) ** 2 + (y - disc.y) ** 2 <= 144) ? [40, 40, 40] : [230, 225, 215],
  );
}

/** A JPEG encoded by the page's canvas: a gradient with a dark square in the middle. */
export async function browserJpeg(page: Page, width: number, height: number): Promise<Buffer> {
  const base64 = await page.evaluate(
    async ({ width, height }) => {
      const surface = new OffscreenCanvas(width, height);
      const context = surface.getContext("2d") as OffscreenCanvasRenderingContext2D;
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
