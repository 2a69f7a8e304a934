import { describe, expect, it } from "vitest";
import { MAX_GRID_COLS, MAX_GRID_ROWS, generateGridRois, guideLinesAtThirds, typedGridCount, type PlacedGrid } from "./gridGeneration";

const LARGE = { width: 2000, height: 2000 };
const grid = (rows: number, cols: number, originX: number, originY: number, endX: number, endY: number): PlacedGrid => ({
  rows,
  cols,
  originX,
  originY,
  endX,
  endY,
});
const placed = ({ rois }: ReturnType<typeof generateGridRois>) => rois.map(({ id, label, cx, cy }) => [id, label, cx, cy]);

describe("grid generation", () => {
  it("lays out rows by letter and columns by number, ids 1 … n, at the default radius", () => {
    const { rois, skipped } = generateGridRois(grid(2, 3, 100, 100, 300, 200), LARGE, 0, 17.5);
    expect(skipped).toEqual({ nodes: 6, marginBand: 0, outsideImage: 0 });
    expect(placed({ rois, skipped })).toEqual([
      [1, "A1", 100, 100],
      [2, "A2", 200, 100],
      [3, "A3", 300, 100],
      [4, "B1", 100, 200],
      [5, "B2", 200, 200],
      [6, "B3", 300, 200],
    ]);
    expect(rois.every((roi) => roi.radius === 17.5 && roi.type === "sample")).toBe(true);
  });

  it("lays the grid out leftwards and upwards from an end point above and left of the origin, unrounded", () => {
    expect(placed(generateGridRois(grid(2, 4, 300, 200, 200, 100), LARGE, 0, 20))).toEqual([
      [1, "A1", 300, 200],
      [2, "A2", 300 - 100 / 3, 200],
      [3, "A3", 300 - 200 / 3, 200],
      [4, "A4", 200, 200],
      [5, "B1", 300, 100],
      [6, "B2", 300 - 100 / 3, 100],
      [7, "B3", 300 - 200 / 3, 100],
      [8, "B4", 200, 100],
    ]);
  });

  it("puts every column on the origin's row with one row, every row on its column with one column", () => {
    expect(placed(generateGridRois(grid(1, 3, 100, 100, 300, 500), LARGE, 0, 20))).toEqual([
      [1, "A1", 100, 100],
      [2, "A2", 200, 100],
      [3, "A3", 300, 100],
    ]);
    expect(placed(generateGridRois(grid(3, 1, 100, 100, 900, 300), LARGE, 0, 20))).toEqual([
      [1, "A1", 100, 100],
      [2, "B1", 100, 200],
      [3, "C1", 100, 300],
    ]);
  });

  it("skips nodes in the margin band and outside the image; the ids stay consecutive, the labels do not", () => {
    // 1000 × 800 with margin 0.05: x below 50 lies in the band; x = 1000 is outside the image.
    const generated = generateGridRois(grid(2, 3, 40, 100, 1000, 200), { width: 1000, height: 800 }, 0.05, 20);
    expect(generated.skipped).toEqual({ nodes: 6, marginBand: 2, outsideImage: 2 });
    expect(placed(generated)).toEqual([
      [1, "A2", 520, 100],
      [2, "B2", 520, 200],
    ]);
    expect(generateGridRois(grid(1, 2, -10, 100, 100, 100), { width: 1000, height: 800 }, 0, 20)).toEqual({
      rois: [{ id: 1, cx: 100, cy: 100, radius: 20, type: "sample", label: "A2" }],
      skipped: { nodes: 2, marginBand: 0, outsideImage: 1 },
    });
    // A node outside the image and within the band's reach counts as outside only.
    expect(generateGridRois(grid(1, 2, -10, 100, 100, 100), { width: 1000, height: 800 }, 0.05, 20).skipped).toEqual({
      nodes: 2,
      marginBand: 0,
      outsideImage: 1,
    });
  });

  it("letters the rows up to Z", () => {
    const { rois } = generateGridRois(grid(26, 1, 10, 10, 10, 260), LARGE, 0, 5);
    expect(rois.map((roi) => roi.label).join("")).toBe("A1B1C1D1E1F1G1H1I1J1K1L1M1N1O1P1Q1R1S1T1U1V1W1X1Y1Z1");
  });

  it("has no upper bound and no band without an image; negative coordinates stay out", () => {
    expect(placed(generateGridRois(grid(1, 3, -50, 5, 9950, 5), null, 0.05, 20))).toEqual([
      [1, "A2", 4950, 5],
      [2, "A3", 9950, 5],
    ]);
  });
});

describe("grid inputs", () => {
  it.each([
    ["8", MAX_GRID_ROWS, 8],
    ["30", MAX_GRID_ROWS, 26],
    ["0", MAX_GRID_COLS, 1],
    ["-5", MAX_GRID_ROWS, 1],
    ["2.7", MAX_GRID_COLS, 2],
    ["", MAX_GRID_ROWS, 1],
    ["abc", MAX_GRID_COLS, 1],
    ["51", MAX_GRID_COLS, 50],
  ])("typed %j with the limit %d gives %d", (typed, max, count) => {
    expect(typedGridCount(typed, max)).toBe(count);
  });

  it("places the guide lines at the thirds of the image, rounded", () => {
    expect(guideLinesAtThirds({ width: 480, height: 220 })).toEqual({ h1: 73, h2: 147, v1: 160, v2: 320 });
    expect(guideLinesAtThirds({ width: 7, height: 5 })).toEqual({ h1: 2, h2: 3, v1: 2, v2: 5 });
  });
});
