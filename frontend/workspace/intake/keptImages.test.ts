import { describe, expect, it } from "vitest";
import { KeptImages } from "./keptImages";

/** A stand-in image that records whether it was closed. */
function image(name: string) {
  return {
    name,
    closed: false,
    close() {
      this.closed = true;
    },
  };
}

describe("the images the image worker keeps", () => {
  it("keeps the last few and closes the oldest beyond them", () => {
    const kept = new KeptImages<ReturnType<typeof image>>(2);
    const [a, b, c] = [image("a"), image("b"), image("c")];
    kept.keep(1, a);
    kept.keep(2, b);
    kept.keep(3, c);
    expect([kept.get(1), kept.get(2), kept.get(3)]).toEqual([undefined, b, c]);
    expect([a.closed, b.closed, c.closed]).toEqual([true, false, false]);
  });

  it("keeps an image still followed up however old, and lets it go once it is followed up", () => {
    const kept = new KeptImages<ReturnType<typeof image>>(2);
    const [a, b, c, d] = [image("a"), image("b"), image("c"), image("d")];
    kept.keep(1, a, true);
    kept.keep(2, b);
    kept.keep(3, c);
    kept.keep(4, d);
    expect(kept.get(1)).toBe(a);
    expect([a.closed, b.closed, c.closed, d.closed]).toEqual([false, true, false, false]);

    kept.followedUp(1);
    expect(kept.get(1)).toBeUndefined();
    expect(a.closed).toBe(true);
    expect([kept.get(3), kept.get(4)]).toEqual([c, d]);
  });

  it("replaces an image kept again under its job as the newest, and releases one handed on without closing it", () => {
    const kept = new KeptImages<ReturnType<typeof image>>(2);
    const [a, b, again, c] = [image("a"), image("b"), image("a again"), image("c")];
    kept.keep(1, a);
    kept.keep(2, b);
    kept.keep(1, again);
    expect(a.closed).toBe(true);
    kept.keep(3, c);
    expect([kept.get(1), kept.get(2), kept.get(3)]).toEqual([again, undefined, c]);

    kept.release(3);
    expect(kept.get(3)).toBeUndefined();
    expect(c.closed).toBe(false);
  });
});
