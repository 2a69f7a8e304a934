// The window's persistent key-value store. A store that cannot be read or written is treated as
// empty and its failures are ignored: nothing here ever raises.

export function readStoredText(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStoredText(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A store that refuses the write keeps its previous value.
  }
}
