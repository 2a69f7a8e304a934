// The analysis file's byte work, off the interface thread: packing a file, and reading the source file
// an image was loaded from, out of its data URL or the file itself. One job per message, answered with
// its result, whose bytes are handed over rather than copied. The images of the file packed last, and
// the source file read last, stay here (heldImages.ts).
import { analysisFileIn, writeAnalysisFile, type AnalysisContents, type PackedForm } from "./analysisFile";
import { receivedImages, type HashedImage, type SentImages } from "./heldImages";
import { sourceOfDataUrl, sourceOfFile, type SourceFile } from "./sourceFile";

/** A file's contents as a packing job carries them. */
export type SentContents = Omit<AnalysisContents, "images"> & { images: SentImages };

/**
 * Packing a file in the form asked for, or reading a source file out of its data URL or out of the file
 * itself under its media type.
 */
export type FileJob =
  | { job: number; contents: SentContents; form: PackedForm }
  | { job: number; dataUrl: string }
  | { job: number; file: Blob; type: string };

/** The answer to a job: the packed file, or the source file; `done` is false when the worker could not do it. */
export type FileAnswer = { job: number; done: true; result: Blob | Uint8Array | SourceFile | null } | { job: number; done: false };

interface WorkerScope {
  onmessage: ((event: MessageEvent<FileJob>) => void) | null;
  postMessage(message: FileAnswer, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

let heldImages: ReadonlyMap<string, Uint8Array> = new Map();
/** The source file read last, kept for the packing jobs that follow it. */
let readSource: HashedImage | null = null;

/**
 * The file of `contents` in `form`, which the page stores or saves without copying its bytes; an image
 * not held refuses the job, and the page packs the file itself.
 */
function packed(contents: SentContents, form: PackedForm): Blob | Uint8Array {
  const images = receivedImages(contents.images, heldImages, readSource);
  if (images === null) throw new Error("An image of the file is not held.");
  heldImages = images;
  return analysisFileIn(writeAnalysisFile({ ...contents, images }), form);
}

/** A source file read, kept here by its hash (its bytes go to the page). */
function kept(source: SourceFile | null): SourceFile | null {
  if (source !== null) readSource = { sha256: source.sha256, bytes: source.bytes.slice() };
  return source;
}

scope.onmessage = ({ data: job }) => {
  const work = async () =>
    "contents" in job ? packed(job.contents, job.form) : kept(await ("file" in job ? sourceOfFile(job.file, job.type) : sourceOfDataUrl(job.dataUrl)));
  void work().then(
    (result) => {
      const bytes = result instanceof Blob ? undefined : result instanceof Uint8Array ? result : result?.bytes;
      scope.postMessage({ job: job.job, done: true, result }, bytes === undefined ? [] : [bytes.buffer as ArrayBuffer]);
    },
    () => scope.postMessage({ job: job.job, done: false }, []),
  );
};
