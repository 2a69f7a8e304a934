import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { COPIED_LOOK_MS, createCopyFeedback } from "./copyFeedback";

/** A clipboard whose writes end when the test says so. */
function manualClipboard() {
  const pending: Array<{ text: string; succeed(): void; fail(): void }> = [];
  const writeText = (text: string) =>
    new Promise<void>((resolve, reject) => pending.push({ text, succeed: resolve, fail: () => reject(new Error("denied")) }));
  return { writeText, pending };
}

function copiedStates() {
  const states: boolean[] = [];
  return { states, setCopied: (copied: boolean) => states.push(copied), current: () => states.at(-1) ?? false };
}

describe("the copied look of Copy APA", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("turns on when the write succeeds and off two seconds after the write completed", async () => {
    const clipboard = manualClipboard();
    const copied = copiedStates();
    createCopyFeedback(clipboard.writeText, copied.setCopied).copy("line");
    await vi.advanceTimersByTimeAsync(500);
    expect(clipboard.pending.map((write) => write.text)).toEqual(["line"]);
    expect(copied.current()).toBe(false);
    clipboard.pending[0]?.succeed();
    await vi.advanceTimersByTimeAsync(0);
    expect(copied.current()).toBe(true);
    await vi.advanceTimersByTimeAsync(COPIED_LOOK_MS - 1);
    expect(copied.current()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(copied.current()).toBe(false);
  });

  it("stays off when the write fails or there is no clipboard", async () => {
    const clipboard = manualClipboard();
    const copied = copiedStates();
    const feedback = createCopyFeedback(clipboard.writeText, copied.setCopied);
    feedback.copy("line");
    await vi.advanceTimersByTimeAsync(0);
    clipboard.pending[0]?.fail();
    const missing = copiedStates();
    createCopyFeedback(() => {
      throw new TypeError("navigator.clipboard is undefined");
    }, missing.setCopied).copy("line");
    await vi.advanceTimersByTimeAsync(COPIED_LOOK_MS);
    expect(copied.states).toEqual([false, false]);
    expect(missing.states).toEqual([false, false]);
  });

  it("ends the look with the first timer after quick presses", async () => {
    const copied = copiedStates();
    const feedback = createCopyFeedback(async () => undefined, copied.setCopied);
    feedback.copy("line");
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(800);
    feedback.copy("line");
    await vi.advanceTimersByTimeAsync(0);
    expect(copied.current()).toBe(true);
    await vi.advanceTimersByTimeAsync(COPIED_LOOK_MS - 800);
    expect(copied.current()).toBe(false);
    await vi.advanceTimersByTimeAsync(800);
    expect(copied.states).toEqual([true, true, false, false]);
  });

  it("changes nothing after it is disposed", async () => {
    const clipboard = manualClipboard();
    const copied = copiedStates();
    const feedback = createCopyFeedback(clipboard.writeText, copied.setCopied);
    feedback.copy("line");
    await vi.advanceTimersByTimeAsync(0);
    feedback.dispose();
    clipboard.pending[0]?.succeed();
    await vi.advanceTimersByTimeAsync(COPIED_LOOK_MS);
    expect(copied.states).toEqual([]);
  });
});
