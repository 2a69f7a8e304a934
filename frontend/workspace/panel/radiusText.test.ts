import { describe, expect, it } from "vitest";
import { radiusText } from "./radiusText";

describe("radius text", () => {
  it.each([
    [27.00459098815918, "27.0"],
    [12.25, "12.3"],
    [12.5, "12.5"],
    [20, "20.0"],
    [99.96, "100.0"],
  ])("shows %s as %s", (radius, shown) => {
    expect(radiusText(radius)).toBe(shown);
  });
});
