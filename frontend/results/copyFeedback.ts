// The copied look of the Copy APA button: on after a successful clipboard write, off again two
// seconds after each write has ended, whatever its outcome.

export const COPIED_LOOK_MS = 2000;

export interface CopyFeedback {
  /** Writes `text`; the copied state follows the write's outcome and its timer. */
  copy(text: string): void;
  /** Cancels the pending timers; later outcomes change nothing. */
  dispose(): void;
}

export function createCopyFeedback(
  writeText: (text: string) => Promise<void>,
  setCopied: (copied: boolean) => void,
): CopyFeedback {
  const timers = new Set<ReturnType<typeof setTimeout>>();
  let disposed = false;
  const settle = (copied: boolean) => {
    if (disposed) return;
    setCopied(copied);
    const timer = setTimeout(() => {
      timers.delete(timer);
      setCopied(false);
    }, COPIED_LOOK_MS);
    timers.add(timer);
  };
  return {
    copy(text) {
      // A missing clipboard throws at once; it counts as a failed write.
      void Promise.resolve()
        .then(() => writeText(text))
        .then(
          () => settle(true),
          () => settle(false),
        );
    },
    dispose() {
      disposed = true;
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    },
  };
}
