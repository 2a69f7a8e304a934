// Test fixture: small synthetic rasters.

export interface Disc {
  cx: number;
  cy: number;
  radius: number;
}

/** A grey raster of value `membrane` with digital discs (dx² + dy² ≤ r²) of value `spot`. */
export function discRaster(width: number, height: number, discs: readonly Disc[], membrane = 220, spot = 70): Uint8Array {
  const gray = new Uint8Array(width * height).fill(membrane);
  for (const { cx, cy, radius } of discs) {
    for (let y = Math.max(0, Math.floor(cy - radius)); y <= Math.min(height - 1, Math.ceil(cy + radius)); y++) {
      for (let x = Math.max(0, Math.floor(cx - radius)); x <= Math.min(width - 1, Math.ceil(cx + radius)); x++) {
        if ((x - cx) ** 2 + (y - cy) ** 2 <= radius * radius) gray[y * width + x] = spot;
      }
    }
  }
  return gray;
}

/** `columns` × `rows` discs of radius `radius`, `spacing` pixels apart, with a margin of one spacing. */
export function discGrid(columns: number, rows: number, spacing: number, radius: number) {
  const discs: Disc[] = [];
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) {
      discs.push({ cx: spacing * (column + 1), cy: spacing * (row + 1), radius });
    }
  }
  const width = spacing * (columns + 1);
  const height = spacing * (rows + 1);
  return { discs, width, height, gray: discRaster(width, height, discs) };
}

/** An RGBA raster whose pixels are the given colours (alpha 255). */
export function rgbaOf(colours: ReadonlyArray<readonly [number, number, number]>): Uint8Array {
  const rgba = new Uint8Array(colours.length * 4);
  colours.forEach(([r, g, b], i) => rgba.set([r, g, b, 255], i * 4));
  return rgba;
}

/**
 * A membrane lying on a bench that fills a band of `bench` pixels along every edge: `columns` ×
 * `rows` dots of radius 6, 30 pixels apart, on a 60-pixel margin of membrane inside the band.
 */
export function membraneOnBench(columns: number, rows: number, levels: { bench: number; membrane: number; dot: number }, bench = 24) {
  const width = 2 * bench + 30 * (columns + 1);
  const height = 2 * bench + 30 * (rows + 1);
  const discs: Disc[] = [];
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) discs.push({ cx: bench + 30 * (column + 1), cy: bench + 30 * (row + 1), radius: 6 });
  }
  const gray = discRaster(width, height, discs, levels.membrane, levels.dot);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (x < bench || y < bench || x >= width - bench || y >= height - bench) gray[y * width + x] = levels.bench;
    }
  }
  return { gray, width, height };
}
