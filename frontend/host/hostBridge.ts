// The desktop host's side of the page-to-host bridge, injected by the host as `window.maculonHost`.
// In a plain browser there is no host, and every call fails.

/** Streams a command's messages back to the page while the call runs. */
export interface HostChannel {
  onmessage: (message: unknown) => void;
}

export interface HostBridge {
  /** Resolves to the command's result; rejects with its error text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new (onmessage?: (message: unknown) => void) => HostChannel;
}

declare global {
  interface Window {
    maculonHost?: HostBridge;
  }
}

/** The host's bridge, or null outside the desktop window. */
export function desktopHost(): HostBridge | null {
  return typeof window !== "undefined" && window.maculonHost ? window.maculonHost : null;
}
