// The analysis file's byte work done by a worker, so that the interface never waits on it (the
// restore copy is packed again after every committed change): packing a file, with exactly the bytes
// `writeAnalysisFile` makes, and reading an image's source file out of its data URL, or out of the
// file itself when the page still has it. Where the worker cannot do it, the page does.
import { analysisFileBlob, writeAnalysisFile, type AnalysisContents } from "./analysisFile";
import type { FileAnswer, FileJob } from "./analysisFileWorker";
import { entryHash, imagesToSend } from "./heldImages";
import { sourceOfDataUrl, sourceOfFile, type SourceFile } from "./sourceFile";
import { rememberedSourceFile } from "../workspace/intake/sourceFiles";
import { dataUrlType } from "../workspace/intake/dataUrls";

type Settle = (answer: FileAnswer) => void;

let worker: Worker | null = null;
let lastJob = 0;
const waiting = new Map<number, Settle>();
/** The archive entries of the images the running worker holds: those of the file it was sent last. */
let heldByWorker: ReadonlySet<string> = new Set();
/** The hash of the source file the running worker read last, which it holds too. */
let sourceHeldByWorker: string | null = null;

function fileWorker(): Worker {
  if (worker !== null) return worker;
  const started = new Worker(new URL("./analysisFileWorker.ts", import.meta.url), { type: "module" });
  started.onmessage = ({ data: answer }: MessageEvent<FileAnswer>) => {
    waiting.get(answer.job)?.(answer);
    waiting.delete(answer.job);
  };
  // A worker that cannot go on leaves its jobs to the page; the next job starts another.
  started.onerror = () => {
    for (const [job, settle] of waiting) settle({ job, done: false });
    waiting.clear();
    started.terminate();
    worker = null;
    heldByWorker = new Set();
    sourceHeldByWorker = null;
  };
  worker = started;
  return started;
}

/** The worker's result of `work`, or the page's own when the worker could not do it. */
async function inWorker<T>(work: Omit<FileJob, "job">, onPage: () => Promise<T>): Promise<T> {
  const job = ++lastJob;
  const answer = await new Promise<FileAnswer>((settle) => {
    waiting.set(job, settle);
    fileWorker().postMessage({ ...work, job } as FileJob);
  });
  return answer.done ? (answer.result as T) : onPage();
}

/** The analysis file of `contents`, as a blob of its media type. */
export function packedAnalysisFile(contents: AnalysisContents): Promise<Blob> {
  const held = new Set([...contents.images.keys()].filter((entry) => heldByWorker.has(entry) || entryHash(entry) === sourceHeldByWorker));
  const sent = { ...contents, images: imagesToSend(contents.images, held) };
  heldByWorker = new Set(contents.images.keys());
  return inWorker({ contents: sent }, async () => {
    // The worker refused it, so what it holds is not known.
    heldByWorker = new Set();
    return analysisFileBlob(writeAnalysisFile(contents));
  });
}

/**
 * The source file held by a data URL, with its hash; null when it is not one. The file the data URL
 * was read from goes to the worker in its place when it is remembered.
 */
export async function sourceFileOf(dataUrl: string): Promise<SourceFile | null> {
  const file = rememberedSourceFile(dataUrl);
  const type = dataUrlType(dataUrl);
  let readByWorker = true;
  const onPage = async () => {
    readByWorker = false;
    return file !== null && type !== null ? sourceOfFile(file, type) : sourceOfDataUrl(dataUrl);
  };
  const source = await inWorker(file !== null && type !== null ? { file, type } : { dataUrl }, onPage);
  if (readByWorker && source !== null) sourceHeldByWorker = source.sha256;
  return source;
}
