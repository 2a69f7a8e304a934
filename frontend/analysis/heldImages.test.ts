import { describe, expect, it } from "vitest";
import { imagesToSend, receivedImages } from "./heldImages";

const A = "images/aa.png";
const B = "images/bb.tif";
const bytesA = new Uint8Array([1, 2, 3]);
const bytesB = new Uint8Array([4, 5]);

describe("the images a packing job carries to the worker", () => {
  it("sends only the images the worker does not hold, and the worker fills in the others", () => {
    const images = new Map([
      [A, bytesA],
      [B, bytesB],
    ]);
    const sent = imagesToSend(images, new Set([A]));
    expect([...sent]).toEqual([
      [A, null],
      [B, bytesB],
    ]);
    expect(receivedImages(sent, new Map([[A, bytesA]]))).toEqual(images);
  });

  it.each([
    ["an image held under another entry", new Map([[B, bytesB]])],
    ["nothing held", new Map<string, Uint8Array>()],
  ])("refuses a job that names an image not held: %s", (_, held) => {
    expect(receivedImages(new Map([[A, null]]), held)).toBeNull();
  });

  it("fills in the source file read last by the hash an entry names, under any extension, and no other", () => {
    const sha256 = "ab".repeat(32);
    const source = { sha256, bytes: bytesB };
    expect(receivedImages(new Map([[`images/${sha256}.tif`, null]]), new Map(), source)).toEqual(new Map([[`images/${sha256}.tif`, bytesB]]));
    expect(receivedImages(new Map([[`images/${"cd".repeat(32)}.tif`, null]]), new Map(), source)).toBeNull();
    expect(receivedImages(new Map([[A, null]]), new Map(), source)).toBeNull();
  });
});
