import { describe, expect, it } from "vitest";
import { prepareSpareRasters, takeRaster } from "./spareRaster";

const MIB = 1 << 20;

/** Prepares the spares for `length` and answers how many slices were touched (one pause each). */
async function slicesTouched(length: number): Promise<number> {
  let pauses = 0;
  await prepareSpareRasters(length, () => Promise.resolve(void pauses++));
  return pauses;
}

describe("the spare grey rasters", () => {
  it("are two, touched once, handed out once each, zeroed, only for their own length", async () => {
    expect(await slicesTouched(3 * MIB)).toBe(6);
    expect(await slicesTouched(3 * MIB)).toBe(0);
    expect(takeRaster(16)).toHaveLength(16);
    const spares = [takeRaster(3 * MIB), takeRaster(3 * MIB)];
    for (const spare of spares) {
      expect(spare).toHaveLength(3 * MIB);
      expect(spare.every((value) => value === 0)).toBe(true);
      spare.fill(7);
    }
    expect(spares[1]!.buffer).not.toBe(spares[0]!.buffer);
    // Each raster goes to the page with its image: a third one of that length is a new raster.
    const next = takeRaster(3 * MIB);
    expect(spares.map((spare) => spare.buffer)).not.toContain(next.buffer);
    expect(next.every((value) => value === 0)).toBe(true);
  });

  it("are made again for what was taken and for a new length, never more than two", async () => {
    await slicesTouched(2 * MIB);
    takeRaster(2 * MIB);
    expect(await slicesTouched(2 * MIB)).toBe(2);
    expect(await slicesTouched(MIB)).toBe(2);
    takeRaster(MIB);
    takeRaster(MIB);
    // Two preparations at once leave two spares, not more: once both are taken, both are made again.
    await Promise.all([slicesTouched(MIB), slicesTouched(MIB)]);
    expect(await slicesTouched(MIB)).toBe(0);
    takeRaster(MIB);
    takeRaster(MIB);
    expect(await slicesTouched(MIB)).toBe(2);
  });
});
