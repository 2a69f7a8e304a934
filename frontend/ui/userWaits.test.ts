import { afterEach, describe, expect, it, vi } from "vitest";
import { nextFreeTask, whileUserWaits } from "./userWaits";

/** A promise with its settling functions, for work whose end the test decides. */
function pending<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const tasks = (count: number) => new Promise((resolve) => setTimeout(resolve, count));

describe("work ahead of need and what the user waits on", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("gives a free task at once when nothing is waited on", async () => {
    await expect(nextFreeTask()).resolves.toBeUndefined();
  });

  it("holds a free task back until every waited-on work has ended, failed ones included, and paints first", async () => {
    const painted: string[] = [];
    vi.stubGlobal("requestAnimationFrame", (paint: () => void) => setTimeout(() => (painted.push("frame"), paint()), 0));
    const load = pending<string>();
    const detection = pending<void>();
    const loading = whileUserWaits(() => load.promise);
    const detecting = whileUserWaits(() => detection.promise).catch(() => "failed");

    let free = false;
    void nextFreeTask().then(() => (free = true));
    await tasks(20);
    expect(free).toBe(false);

    load.resolve("image");
    await expect(loading).resolves.toBe("image");
    await tasks(20);
    expect(free).toBe(false);

    detection.reject(new Error("no pixels"));
    await expect(detecting).resolves.toBe("failed");
    await vi.waitFor(() => expect(free).toBe(true));
    expect(painted).toEqual(["frame"]);
  });

  it("holds back again for work that starts while the paint is awaited", async () => {
    vi.stubGlobal("requestAnimationFrame", (paint: () => void) => setTimeout(paint, 0));
    const first = pending<void>();
    const second = pending<void>();
    void whileUserWaits(() => first.promise);
    let free = false;
    void nextFreeTask().then(() => (free = true));
    await tasks(5);

    first.resolve();
    void whileUserWaits(() => second.promise);
    await tasks(20);
    expect(free).toBe(false);

    second.resolve();
    await vi.waitFor(() => expect(free).toBe(true));
  });
});
