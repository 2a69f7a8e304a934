import { describe, expect, it } from "vitest";
import { formatNumber } from "./formatNumber";

describe("formatNumber", () => {
  it.each([
    // Scientific notation below 0.001
    [0.0005, "5.000e-4"],
    [-0.000123456, "-1.235e-4"],
    [0.0009, "9.000e-4"],
    [0.0004, "4.000e-4"],
    [1.5e-9, "1.500e-9"],
    [2.5e-12, "2.500e-12"],
    // The mantissa rounds up to 10 and the exponent takes the carry
    [0.00099996, "1.000e-3"],
    [-0.00099996, "-1.000e-3"],
    [9.9996e-5, "1.000e-4"],
    // Two decimals, trailing zeros and point dropped
    [0, "0"],
    [-0, "0"],
    [0.001, "0"],
    [0.003, "0"],
    [0.004, "0"],
    [-0.004, "0"],
    [3, "3"],
    [12.5, "12.5"],
    [100, "100"],
    [1234.567, "1234.57"],
    [-31700, "-31700"],
    [0.10000000149011612, "0.1"],
    // Halves away from zero, judged on the exact binary value
    [0.125, "0.13"],
    [-0.125, "-0.13"],
    [0.375, "0.38"],
    [1.005, "1"],
    [2.675, "2.67"],
    // Carries through the integer part
    [9.996, "10"],
    [-99.999, "-100"],
    [0.995, "0.99"],
    [0.9950000000000001, "1"],
    // No thousands separators, no exponent for large numbers
    [4278190080, "4278190080"],
    [-123456789.125, "-123456789.13"],
  ])("writes %d as %s", (value, written) => {
    expect(formatNumber(value)).toBe(written);
  });
});
