// The moment after the browser has painted what was changed before the call.

/** Resolves after the browser has painted the state set before the call. */
export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}
