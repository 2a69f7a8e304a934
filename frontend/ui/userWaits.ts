// Work done ahead of need (the results column rehearsed at start) steps aside while the user waits on
// an image being loaded and drawn: each of its tasks is one the user would otherwise wait behind.
import { nextTask } from "../engine-adapter/AnalysisEngine";
import { afterNextPaint } from "./afterNextPaint";

let waitedOn = 0;
let heldBack: Array<() => void> = [];

/** Runs `work` as something the user waits on; work ahead of need holds still until it has ended. */
export async function whileUserWaits<T>(work: () => Promise<T>): Promise<T> {
  waitedOn++;
  try {
    return await work();
  } finally {
    waitedOn--;
    if (waitedOn === 0) {
      const waiting = heldBack;
      heldBack = [];
      for (const resume of waiting) resume();
    }
  }
}

/**
 * A new task in which the user waits on nothing; after something waited on, its outcome is painted
 * first.
 */
export async function nextFreeTask(): Promise<void> {
  await nextTask();
  while (waitedOn > 0) {
    await new Promise<void>((resume) => heldBack.push(resume));
    await afterNextPaint();
  }
}
