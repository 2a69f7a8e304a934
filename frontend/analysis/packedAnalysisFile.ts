// The analysis file's byte work done by a worker, so that the interface never waits on it (the
// restore copy is packed again after every committed change): packing a file, with exactly the bytes
// `writeAnalysisFile` makes, and reading an image's source file out of its data URL, or out of the
// file itself when the page still has it. Where the worker cannot do it, the page does.
import { analysisFileIn, writeAnalysisFile, type AnalysisContents, type PackedForm } from "./analysisFile";
import type { FileAnswer, FileJob } from "./analysisFileWorker";
import { entryHash, imagesToSend } from "./heldImages";
import { sourceOfDataUrl, sourceOfFile, type SourceFile } from "./sourceFile";
import { rememberedSourceFile } from "../workspace/intake/sourceFiles";
import { dataUrlType } from "../workspace/intake/dataUrls";
import { JobWorker } from "../ui/jobWorker";

/** The archive entries of the images the running worker holds: those of the file it was sent last. */
let heldByWorker: ReadonlySet<string> = new Set();
/** The hash of the source file the running worker read last, which it holds too. */
let sourceHeldByWorker: string | null = null;

// A worker that cannot go on leaves its jobs to the page.
const fileWorker = new JobWorker<FileJob, FileAnswer>(
  () => new Worker(new URL("./analysisFileWorker.ts", import.meta.url), { type: "module" }),
  (job) => ({ job, done: false }),
  () => {
    heldByWorker = new Set();
    sourceHeldByWorker = null;
  },
);

/** The analysis file of `contents`, as a blob of its media type or as its bytes. */
export function packedAnalysisFile(contents: AnalysisContents, form: "bytes"): Promise<Uint8Array>;
export function packedAnalysisFile(contents: AnalysisContents, form?: "blob"): Promise<Blob>;
export function packedAnalysisFile(contents: AnalysisContents, form: PackedForm): Promise<Blob | Uint8Array>;
export async function packedAnalysisFile(contents: AnalysisContents, form: PackedForm = "blob"): Promise<Blob | Uint8Array> {
  const held = new Set([...contents.images.keys()].filter((entry) => heldByWorker.has(entry) || entryHash(entry) === sourceHeldByWorker));
  const sent = { ...contents, images: imagesToSend(contents.images, held) };
  heldByWorker = new Set(contents.images.keys());
  const answer = await fileWorker.ask({ contents: sent, form });
  if (answer.done) return answer.result as Blob | Uint8Array;
  // The worker refused it, so what it holds is not known.
  heldByWorker = new Set();
  return analysisFileIn(writeAnalysisFile(contents), form);
}

/**
 * The source file held by a data URL, with its hash; null when it is not one. The file the data URL
 * was read from goes to the worker in its place when it is remembered.
 */
export async function sourceFileOf(dataUrl: string): Promise<SourceFile | null> {
  const file = rememberedSourceFile(dataUrl);
  const type = dataUrlType(dataUrl);
  const fromFile = file !== null && type !== null;
  const answer = await fileWorker.ask(fromFile ? { file, type } : { dataUrl });
  if (!answer.done) return fromFile ? sourceOfFile(file, type) : sourceOfDataUrl(dataUrl);
  const source = answer.result as SourceFile | null;
  if (source !== null) sourceHeldByWorker = source.sha256;
  return source;
}
