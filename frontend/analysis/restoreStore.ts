// Where the restore copy of the current analysis lives between runs: in the desktop program a file in
// its data folder, replaced whole by the host; in a plain browser a record of the page's database.
import type { PackedForm } from "./analysisFile";
import { hostFiles } from "./fileTransfer";

export interface RestoreStore {
  /** The form the store takes the file in without copying it on the interface thread. */
  takes: PackedForm;
  /** Replaces the copy with the file `file`, whole. */
  write(file: Blob | Uint8Array): Promise<void>;
  /** The copy, or null when there is none or it cannot be read. */
  read(): Promise<Uint8Array | null>;
  discard(): Promise<void>;
}

const DATABASE = "maculon-restore";
const TABLE = "analysis";
const KEY = "latest";

function database(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(TABLE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function transact<T>(mode: IDBTransactionMode, work: (table: IDBObjectStore) => IDBRequest): Promise<T> {
  const db = await database();
  try {
    return await new Promise<T>((resolve, reject) => {
      const transaction = db.transaction(TABLE, mode);
      const request = work(transaction.objectStore(TABLE));
      transaction.oncomplete = () => resolve(request.result as T);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  } finally {
    db.close();
  }
}

const browserStore: RestoreStore = {
  // Stored as a blob, which the browser writes away from the page: storing bytes copies them all on
  // the interface thread first (a quarter of a second for a 32 MiB scan's copy).
  takes: "blob",
  async write(file) {
    await transact("readwrite", (table) => table.put(file, KEY));
  },
  async read() {
    try {
      const stored = await transact<unknown>("readonly", (table) => table.get(KEY));
      // Copies written before they were blobs are bytes.
      if (stored instanceof Blob) return new Uint8Array(await stored.arrayBuffer());
      return stored instanceof Uint8Array ? stored : null;
    } catch {
      return null;
    }
  },
  async discard() {
    await transact("readwrite", (table) => table.delete(KEY));
  },
};

/** The restore store of the window the page runs in. */
export function restoreStore(): RestoreStore {
  const files = hostFiles();
  if (files === null) return browserStore;
  return {
    takes: "bytes",
    async write(file) {
      await files.write(await files.restoreTarget(), file);
    },
    async read() {
      const source = await files.restoreSource().catch(() => null);
      return source === null ? null : files.read(source).catch(() => null);
    },
    discard: () => files.discardRestore(),
  };
}
