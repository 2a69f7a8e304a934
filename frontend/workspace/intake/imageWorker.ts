// The image worker: its own instance of the engine module, preparing one working image per message
// off the interface thread, one after another.
import { loadAnalysisEngine } from "../../engine-adapter/loadAnalysisEngine";
import { decodeImageFile, type DecodedPicture } from "./imageFile";
import { preparePicture, transformedPicture } from "./imagePreparation";
import { ImageRefusal } from "./imageRefusal";
import { transferablesOf, type ImageAnswer, type ImageJob } from "./imageWorkerProtocol";

interface WorkerScope {
  onmessage: ((event: MessageEvent<ImageJob>) => void) | null;
  postMessage(message: ImageAnswer, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

const engine = loadAnalysisEngine().then((loaded) => (loaded.ok ? loaded.engine : null));

async function answer(job: ImageJob): Promise<ImageAnswer> {
  try {
    const decoded: DecodedPicture =
      job.kind === "file" ? await decodeImageFile(job.bytes) : await transformedPicture(job.source, job.transform);
    return { job: job.job, ok: true, prepared: await preparePicture(decoded, job.maxSide, await engine, job.thumbnail) };
  } catch (error) {
    const refusal = error instanceof ImageRefusal ? error.reason : null;
    return { job: job.job, ok: false, refusal, message: error instanceof Error ? error.message : String(error) };
  }
}

// Jobs run one at a time: the engine is not reentrant.
let queue: Promise<void> = Promise.resolve();

scope.onmessage = (event) => {
  queue = queue.then(async () => {
    const message = await answer(event.data);
    scope.postMessage(message, message.ok ? transferablesOf(message.prepared) : []);
  });
};
