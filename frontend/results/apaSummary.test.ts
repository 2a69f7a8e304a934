import { describe, expect, it } from "vitest";
import { apaSummary } from "./apaSummary";
import { resultRecord } from "./results.fixture";

const withSignals = (...signals: number[]) => signals.map((corrected, index) => resultRecord(index + 1, { corrected }));

describe("the APA summary line", () => {
  it.each([
    [[10, 30], "Dot blot analysis: n = 2, Mean signal = 20 ± 10"],
    [[12.345678], "Dot blot analysis: n = 1, Mean signal = 12.35 ± 0"],
    // Population deviation: √(((2−5)² + (4−5)² + (4−5)² + (4−5)² + (5−5)² + (5−5)² + (7−5)² + (9−5)²) / 8) = 2
    [[2, 4, 4, 4, 5, 5, 7, 9], "Dot blot analysis: n = 8, Mean signal = 5 ± 2"],
    [[0, 0, 0.0009], "Dot blot analysis: n = 3, Mean signal = 3.000e-4 ± 4.243e-4"],
  ])("summarises the signals %j", (signals, line) => {
    expect(apaSummary(withSignals(...signals))).toBe(line);
  });
});
