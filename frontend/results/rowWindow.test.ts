import { describe, expect, it } from "vitest";
import { rowWindow, type RowView } from "./rowWindow";

// Rows of 30 pixels under a view 300 pixels high (10 rows), whose body starts `bodyTop` from the view's top.
const view = (bodyTop: number): RowView => ({ visibleTop: 0, visibleBottom: 300, bodyTop, rowHeight: 30 });

describe("the rows of a long table that are drawn", () => {
  it.each([
    ["the top of the table in view", 1000, view(100), null, { first: 0, end: 32 }],
    ["rows 100 to 110 in view", 1000, view(-3000), null, { first: 64, end: 128 }],
    ["the last rows in view", 1000, view(-29800), null, { first: 960, end: 1000 }],
    ["the table below the view", 1000, view(900), null, { first: 0, end: 0 }],
    ["the table above the view", 1000, view(-40000), null, { first: 1000, end: 1000 }],
    ["the focused row far above the view", 1000, view(-3000), 5, { first: 5, end: 128 }],
    ["the focused row far below the view", 1000, view(-3000), 700, { first: 64, end: 701 }],
  ])("with %s", (_, count, shown, focused, expected) => {
    expect(rowWindow(count, shown, focused)).toEqual(expected);
  });

  it("draws every row in view and a view's height of rows on either side", () => {
    for (let bodyTop = 0; bodyTop >= -29000; bodyTop -= 37) {
      const { first, end } = rowWindow(1000, view(bodyTop), null);
      const firstVisible = Math.floor(-bodyTop / 30);
      expect(first).toBeLessThanOrEqual(Math.max(0, firstVisible - 10));
      expect(end).toBeGreaterThanOrEqual(Math.min(1000, firstVisible + 20));
    }
  });
});
