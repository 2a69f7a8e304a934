// Files through the desktop host: its file dialogs, the file given on the command line and the
// restore copy in the program's data folder. The host hands out a handle for each file and the bytes
// travel in pieces small enough for one bridge message.
import type { HostBridge } from "../host/hostBridge";
import { base64Of, bytesOfBase64 } from "../ui/base64";

/** Raw bytes per bridge message; their Base64 stays well under the bridge's message limit. */
const PIECE_BYTES = 512 * 1024;

export type SaveKind = "analysis" | "image";

/** A file the host has opened for the page to read. */
export interface HostSource {
  handle: number;
  name: string;
  size: number;
}

export class HostFiles {
  constructor(private readonly host: HostBridge) {}

  /** The Save dialog; the handle of the chosen file, or null when the user cancelled. */
  async chooseSaveTarget(suggestedName: string, kind: SaveKind, title: string): Promise<number | null> {
    const chosen = (await this.host.invoke("analysis|choose_save", { title, suggestedName, kind })) as { handle: number } | null;
    return chosen?.handle ?? null;
  }

  /** A file beside the saved file `handle`, with the same name and `extension`. */
  async besideTarget(handle: number, extension: string): Promise<number> {
    return ((await this.host.invoke("analysis|beside", { handle, extension })) as { handle: number }).handle;
  }

  async restoreTarget(): Promise<number> {
    return ((await this.host.invoke("analysis|autosave_target", {})) as { handle: number }).handle;
  }

  /** The Open dialog's file, or null when the user cancelled. */
  chooseSource(title: string): Promise<HostSource | null> {
    return this.host.invoke("analysis|choose_open", { title }) as Promise<HostSource | null>;
  }

  /** The analysis file the program was started with, handed over once. */
  startupSource(): Promise<HostSource | null> {
    return this.host.invoke("analysis|startup_file", {}) as Promise<HostSource | null>;
  }

  restoreSource(): Promise<HostSource | null> {
    return this.host.invoke("analysis|autosave_source", {}) as Promise<HostSource | null>;
  }

  async discardRestore(): Promise<void> {
    await this.host.invoke("analysis|autosave_discard", {});
  }

  /**
   * Writes `file` to the target, a piece at a time (a blob's each read out of it only when it is sent),
   * and puts the file in place at once, whole.
   */
  async write(handle: number, file: Blob | Uint8Array): Promise<void> {
    const size = file instanceof Blob ? file.size : file.length;
    const piece = async (offset: number) =>
      file instanceof Blob ? new Uint8Array(await file.slice(offset, offset + PIECE_BYTES).arrayBuffer()) : file.subarray(offset, offset + PIECE_BYTES);
    try {
      for (let offset = 0; offset < size; offset += PIECE_BYTES) {
        await this.host.invoke("analysis|write", { handle, data: base64Of(await piece(offset)) });
      }
      await this.host.invoke("analysis|commit", { handle });
    } finally {
      await this.release(handle);
    }
  }

  async read({ handle, size }: HostSource): Promise<Uint8Array> {
    try {
      const bytes = new Uint8Array(size);
      for (let offset = 0; offset < size; offset += PIECE_BYTES) {
        const length = Math.min(PIECE_BYTES, size - offset);
        const piece = (await this.host.invoke("analysis|read", { handle, offset, length })) as { data: string };
        bytes.set(bytesOfBase64(piece.data), offset);
      }
      return bytes;
    } finally {
      await this.release(handle);
    }
  }

  private async release(handle: number): Promise<void> {
    await this.host.invoke("plugin:resources|close", { rid: handle }).catch(() => undefined);
  }
}
