import { describe, expect, it } from "vitest";
import { latestOnlyWriter } from "./useRestoreCopy";

describe("the restore copy's writer", () => {
  it("never overlaps writes and, after each, writes only the latest value asked for meanwhile", async () => {
    const started: number[] = [];
    let running = 0;
    let overlapped = false;
    const finish: Array<() => void> = [];
    const write = latestOnlyWriter(async (value: number) => {
      overlapped ||= running > 0;
      running++;
      started.push(value);
      await new Promise<void>((resolve) => finish.push(resolve));
      running--;
    });
    write(1);
    write(2);
    write(3);
    expect(started).toEqual([1]);
    finish.shift()!();
    await new Promise((resolve) => setTimeout(resolve));
    expect(started).toEqual([1, 3]);
    write(4);
    finish.shift()!();
    await new Promise((resolve) => setTimeout(resolve));
    finish.shift()!();
    await new Promise((resolve) => setTimeout(resolve));
    expect(started).toEqual([1, 3, 4]);
    expect(overlapped).toBe(false);
  });

  it("goes on after a write that fails", async () => {
    const written: string[] = [];
    const write = latestOnlyWriter(async (value: string) => {
      if (value === "bad") throw new Error("disk full");
      written.push(value);
    });
    const errors = console.error;
    console.error = () => undefined;
    try {
      write("bad");
      write("good");
      await new Promise((resolve) => setTimeout(resolve));
    } finally {
      console.error = errors;
    }
    expect(written).toEqual(["good"]);
  });
});
