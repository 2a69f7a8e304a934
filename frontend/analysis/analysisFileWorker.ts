// The analysis file's byte work, off the interface thread: packing a file, and reading the source file
// an image was loaded from out of its data URL. One job per message, answered with its result, whose
// bytes are handed over rather than copied.
import { writeAnalysisFile, type AnalysisContents } from "./analysisFile";
import { sourceOfDataUrl, type SourceFile } from "./sourceFile";

export type FileJob = { job: number; contents: AnalysisContents } | { job: number; dataUrl: string };

/** The answer to a job; `done` is false when the worker could not do it. */
export type FileAnswer = { job: number; done: true; result: Uint8Array | SourceFile | null } | { job: number; done: false };

interface WorkerScope {
  onmessage: ((event: MessageEvent<FileJob>) => void) | null;
  postMessage(message: FileAnswer, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = ({ data: job }) => {
  const work = async () => ("contents" in job ? writeAnalysisFile(job.contents) : sourceOfDataUrl(job.dataUrl));
  void work().then(
    (result) => {
      const bytes = result instanceof Uint8Array ? result : result?.bytes;
      scope.postMessage({ job: job.job, done: true, result }, bytes === undefined ? [] : [bytes.buffer as ArrayBuffer]);
    },
    () => scope.postMessage({ job: job.job, done: false }, []),
  );
};
