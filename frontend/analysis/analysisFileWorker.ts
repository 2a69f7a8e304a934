// The analysis file's byte work, off the interface thread: packing a file, and reading the source file
// an image was loaded from, out of its data URL or the file itself. One job per message, answered with its result, whose
// bytes are handed over rather than copied. The images of the file packed last stay here (heldImages.ts).
import { writeAnalysisFile, type AnalysisContents } from "./analysisFile";
import { receivedImages, type SentImages } from "./heldImages";
import { sourceOfDataUrl, sourceOfFile, type SourceFile } from "./sourceFile";

/** A file's contents as a packing job carries them. */
export type SentContents = Omit<AnalysisContents, "images"> & { images: SentImages };

/** Packing a file, or reading a source file out of its data URL or out of the file itself under its media type. */
export type FileJob = { job: number; contents: SentContents } | { job: number; dataUrl: string } | { job: number; file: Blob; type: string };

/** The answer to a job; `done` is false when the worker could not do it. */
export type FileAnswer = { job: number; done: true; result: Uint8Array | SourceFile | null } | { job: number; done: false };

interface WorkerScope {
  onmessage: ((event: MessageEvent<FileJob>) => void) | null;
  postMessage(message: FileAnswer, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

let heldImages: ReadonlyMap<string, Uint8Array> = new Map();

/** The file of `contents`; an image not held refuses the job, and the page packs the file itself. */
function packed(contents: SentContents): Uint8Array {
  const images = receivedImages(contents.images, heldImages);
  if (images === null) throw new Error("An image of the file is not held.");
  heldImages = images;
  return writeAnalysisFile({ ...contents, images });
}

scope.onmessage = ({ data: job }) => {
  const work = async () => ("contents" in job ? packed(job.contents) : "file" in job ? sourceOfFile(job.file, job.type) : sourceOfDataUrl(job.dataUrl));
  void work().then(
    (result) => {
      const bytes = result instanceof Uint8Array ? result : result?.bytes;
      scope.postMessage({ job: job.job, done: true, result }, bytes === undefined ? [] : [bytes.buffer as ArrayBuffer]);
    },
    () => scope.postMessage({ job: job.job, done: false }, []),
  );
};
