// A chosen file's content read as a data URL by a worker of its own (see dataUrlWorker.ts), on the
// page when that worker cannot.
import { readAsDataUrl } from "./dataUrls";
import type { DataUrlAnswer, DataUrlJob } from "./dataUrlWorker";

let worker: Worker | null = null;
let lastJob = 0;
const waiting = new Map<number, (dataUrl: string | null) => void>();

function dataUrlWorker(): Worker {
  if (worker !== null) return worker;
  const started = new Worker(new URL("./dataUrlWorker.ts", import.meta.url), { type: "module" });
  started.onmessage = ({ data: { job, dataUrl } }: MessageEvent<DataUrlAnswer>) => {
    waiting.get(job)?.(dataUrl);
    waiting.delete(job);
  };
  // A worker that cannot go on leaves its files to the page; the next file starts another.
  started.onerror = () => {
    for (const settle of waiting.values()) settle(null);
    waiting.clear();
    started.terminate();
    worker = null;
  };
  worker = started;
  return started;
}

/** The content of `file` as a data URL, read by a worker; by the page when the worker cannot. */
export async function readAsDataUrlAside(file: Blob): Promise<string> {
  const job = ++lastJob;
  const read = await new Promise<string | null>((settle) => {
    waiting.set(job, settle);
    dataUrlWorker().postMessage({ job, file } satisfies DataUrlJob);
  });
  return read ?? readAsDataUrl(file);
}
