import { describe, expect, it, vi } from "vitest";
import type { DecodedImage } from "../workspaceState";

// The image worker stands in as copies the test settles by hand.
const pending: Array<{ resolve: (copy: ImageBitmap | null) => void; reject: (error: Error) => void }> = [];
vi.mock("../intake/imageServices", () => ({
  displayCopyOf: () => new Promise<ImageBitmap | null>((resolve, reject) => pending.push({ resolve, reject })),
}));
const { afterDisplayCopy, displayCopy } = await import("./displayCopy");

const image = (src: string) => ({ naturalWidth: 400, naturalHeight: 300, src }) as DecodedImage;
const settled = async (promise: Promise<void>) => {
  let done = false;
  void promise.then(() => (done = true));
  await new Promise((resolve) => setTimeout(resolve));
  return done;
};

describe("waiting for the display copy asked for last", () => {
  it("waits while it is made, and not for one that failed", async () => {
    expect(await settled(afterDisplayCopy())).toBe(true);

    void displayCopy(image("a"), { width: 200, height: 150 });
    const waiting = afterDisplayCopy();
    expect(await settled(waiting)).toBe(false);
    pending.shift()?.resolve(null);
    expect(await settled(waiting)).toBe(true);

    displayCopy(image("b"), { width: 200, height: 150 }).catch(() => {});
    const afterFailure = afterDisplayCopy();
    pending.shift()?.reject(new Error("the worker failed"));
    expect(await settled(afterFailure)).toBe(true);
  });
});
