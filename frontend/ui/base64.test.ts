import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { base64Of, bytesOfBase64 } from "./base64";

/** `length` bytes of every value. */
const bytesOf = (length: number) => Uint8Array.from({ length }, (_, index) => (index * 131 + 7) & 0xff);

// The web views here have the typed arrays' own conversions; the way through binary strings, for
// those that have not, is tested with them taken away.
const prototype = Uint8Array.prototype as { toBase64?: unknown };
const constructor = Uint8Array as { fromBase64?: unknown };
const own = { toBase64: prototype.toBase64, fromBase64: constructor.fromBase64 };

beforeEach(() => {
  prototype.toBase64 = undefined;
  constructor.fromBase64 = undefined;
});

afterEach(() => {
  prototype.toBase64 = own.toBase64;
  constructor.fromBase64 = own.fromBase64;
});

describe("base64 through binary strings", () => {
  it.each([0, 1, 2, 3, 0x8000 - 1, 0x8000 + 2, 3 * 0x8000 + 1])("of %i bytes is padded base64 and gives the bytes back", (length) => {
    const bytes = bytesOf(length);
    const text = base64Of(bytes);
    expect(text).toBe(Buffer.from(bytes).toString("base64"));
    expect(bytesOfBase64(text)).toEqual(bytes);
  });

  it("refuses text that is not base64", () => {
    expect(() => bytesOfBase64("ab$d")).toThrow();
  });
});
