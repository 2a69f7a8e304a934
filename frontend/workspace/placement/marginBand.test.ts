import { describe, expect, it } from "vitest";
import { inMarginBand } from "./marginBand";

const IMAGE = { width: 1000, height: 800 };

describe("the margin band", () => {
  it.each([
    ["on the left inner edge", 50, 400, false],
    ["just left of it", 49.9, 400, true],
    ["on the right inner edge", 950, 400, false],
    ["just right of it", 950.1, 400, true],
    ["on the top inner edge", 500, 40, false],
    ["just above it", 500, 39.9, true],
    ["on the bottom inner edge", 500, 760, false],
    ["just below it", 500, 760.1, true],
    ["in the middle", 500, 400, false],
  ])("with margin 0.05 on 1000 × 800, a point %s (%d, %d) is in the band: %s", (_, x, y, inBand) => {
    expect(inMarginBand(x, y, IMAGE, 0.05)).toBe(inBand);
  });

  it.each([0, -0.1])("has no band with margin %d, even at the corners and outside the image", (margin) => {
    for (const [x, y] of [[0, 0], [999, 799], [-5, 2000]] as const) expect(inMarginBand(x, y, IMAGE, margin)).toBe(false);
  });
});
