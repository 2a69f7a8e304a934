import { describe, expect, it } from "vitest";
import { prepareSpareRaster, takeRaster } from "./spareRaster";

const noPause = () => Promise.resolve();

describe("the spare grey raster", () => {
  it("is handed out once, zeroed, only for its own length", async () => {
    await prepareSpareRaster(3 << 20, noPause);
    const other = takeRaster(16);
    expect(other).toHaveLength(16);
    const spare = takeRaster(3 << 20);
    expect(spare).toHaveLength(3 << 20);
    expect(spare.every((value) => value === 0)).toBe(true);
    spare.fill(7);
    // Each raster goes to the page with its image: a second one of that length is a new raster.
    const next = takeRaster(3 << 20);
    expect(next.buffer).not.toBe(spare.buffer);
    expect(next.every((value) => value === 0)).toBe(true);
  });
});
