// Where the restore copy of the current analysis lives between runs: in the desktop program a file in
// its data folder, replaced whole by the host; in a plain browser a record of the page's database.
import { hostFiles } from "./fileTransfer";

export interface RestoreStore {
  /** Replaces the copy with `bytes`, whole. */
  write(bytes: Uint8Array): Promise<void>;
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
  async write(bytes) {
    await transact("readwrite", (table) => table.put(bytes, KEY));
  },
  async read() {
    try {
      const stored = await transact<unknown>("readonly", (table) => table.get(KEY));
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
    async write(bytes) {
      await files.write(await files.restoreTarget(), bytes);
    },
    async read() {
      const source = await files.restoreSource().catch(() => null);
      return source === null ? null : files.read(source).catch(() => null);
    },
    discard: () => files.discardRestore(),
  };
}
