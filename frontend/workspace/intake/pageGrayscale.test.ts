import { describe, expect, it } from "vitest";
import { pageSideGrayscale, pageSidePolarity } from "./pageGrayscale";
import { discRaster, rgbaOf } from "../../engine-adapter/rasters.fixture";
import { freshEngine } from "../../engine-adapter/realEngine.fixture";
import type { Polarity } from "../../engine-adapter/types";

/** A 10 × 10 raster (border band 1 on the page side): border pixels `border`, interior pixels `interior`. */
function borderedRaster(border: number[], interior: number[]): Uint8Array {
  const gray = new Uint8Array(100);
  let b = 0;
  let i = 0;
  for (let y = 0; y < 10; y++) {
    for (let x = 0; x < 10; x++) {
      gray[y * 10 + x] = x === 0 || x === 9 || y === 0 || y === 9 ? border[b++]! : interior[i++]!;
    }
  }
  return gray;
}

const repeat = (value: number, count: number) => Array<number>(count).fill(value);

describe("page-side grayscale", () => {
  it("keeps pure greys and rounds the double-precision luma half up", () => {
    const colours = [[0, 0, 0], [128, 128, 128], [255, 255, 255], [0, 36, 12], [0, 204, 68], [255, 0, 0], [10, 20, 30]] as const;
    expect(Array.from(pageSideGrayscale(rgbaOf(colours), 7, 1))).toEqual([0, 128, 255, 22, 127, 76, 18]);
  });

  it("ignores alpha", () => {
    expect(Array.from(pageSideGrayscale([40, 80, 120, 0, 40, 80, 120, 255], 2, 1))).toEqual([73, 73]);
  });

  it("differs from the engine's conversion in exactly 3,464 colours, each one level darker, and equals its luma", () => {
    // Every RGB colour once: a 4096 × 4096 raster.
    const side = 4096;
    const rgba = new Uint8Array(side * side * 4);
    for (let colour = 0; colour < side * side; colour++) {
      rgba[colour * 4] = colour >> 16;
      rgba[colour * 4 + 1] = (colour >> 8) & 0xff;
      rgba[colour * 4 + 2] = colour & 0xff;
    }
    const page = pageSideGrayscale(rgba, side, side);
    const { engine: analysisEngine } = freshEngine();
    const luma = new Uint8Array(side * side);
    analysisEngine.pixelsToLuma(rgba, side, side, luma);
    expect(Buffer.from(luma).equals(page)).toBe(true);
    const engine = analysisEngine.rgbaToGrayscale(rgba, side, side);
    expect(engine).toHaveLength(side * side);

    let halves = 0;
    let darker = 0;
    let otherDifferences = 0;
    for (let colour = 0; colour < side * side; colour++) {
      const weighted = 299 * (colour >> 16) + 587 * ((colour >> 8) & 0xff) + 114 * (colour & 0xff);
      const endsInHalf = weighted % 1000 === 500;
      if (endsInHalf) halves++;
      if (page[colour] === engine[colour]) continue;
      if (endsInHalf && page[colour] === engine[colour]! - 1) darker++;
      else otherDifferences++;
    }
    expect(halves).toBe(16782);
    expect(darker).toBe(3464);
    expect(otherDifferences).toBe(0);
    // All 16,777,216 colours take seconds, and longer on a machine busy with other work.
  }, 60_000);
});

describe("page-side polarity", () => {
  const spotsInInterior = discRaster(60, 60, [{ cx: 30, cy: 30, radius: 12 }], 230, 40);
  const nineByNine = discRaster(9, 9, [{ cx: 4, cy: 4, radius: 3 }], 200, 10);
  // Border mean 100.61, interior mean 100.30: equal integer parts.
  const closeMeans = borderedRaster([...repeat(101, 22), ...repeat(100, 14)], [...repeat(101, 19), ...repeat(100, 45)]);

  it.each<[string, Polarity, Polarity, Uint8Array, number, number]>([
    ["a white membrane with dark spots inside", "dark-on-light", "dark-on-light", spotsInInterior, 60, 60],
    ["a uniform raster of 200", "light-on-dark", "light-on-dark", new Uint8Array(30 * 20).fill(200), 30, 20],
    ["means with the same integer part", "dark-on-light", "light-on-dark", closeMeans, 10, 10],
    ["a 9 × 9 raster (no border band)", "light-on-dark", "dark-on-light", nineByNine, 9, 9],
    ["2 × 5 of 50 (no interior)", "light-on-dark", "dark-on-light", new Uint8Array(10).fill(50), 2, 5],
    ["2 × 5 of 0", "light-on-dark", "light-on-dark", new Uint8Array(10), 2, 5],
    ["light spots on a dark membrane", "light-on-dark", "light-on-dark", discRaster(40, 40, [{ cx: 20, cy: 20, radius: 8 }], 30, 220), 40, 40],
  ])("%s: page side %s, engine %s", (_, pageSide, engineSide, gray, width, height) => {
    expect(pageSidePolarity(gray, width, height)).toBe(pageSide);
    expect(freshEngine().engine.detectPolarity(gray, width, height)).toBe(engineSide);
  });

  it("uses a band of a tenth of the shorter side", () => {
    // 40 × 25: band 2. Dark only in rows 2 and 22 (inside the band would be rows 0–1 and 23–24).
    const gray = new Uint8Array(40 * 25).fill(150);
    gray.fill(0, 2 * 40, 3 * 40);
    expect(pageSidePolarity(gray, 40, 25)).toBe("dark-on-light");
    gray.fill(150).fill(0, 1 * 40, 2 * 40);
    expect(pageSidePolarity(gray, 40, 25)).toBe("light-on-dark");
  });
});
