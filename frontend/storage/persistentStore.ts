// The window's persistent key-value store. A store that cannot be read is treated as empty; a write
// it refuses says so by its result: nothing here ever raises.

export function readStoredText(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Whether the store took the value; one that refuses it keeps its previous value. */
export function writeStoredText(key: string, value: string): boolean {
  try {
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}
