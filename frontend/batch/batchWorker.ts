// The batch worker: its own instance of the engine module, measuring one batch image per message off
// the interface thread, or making the viewer's picture of one.
import { loadAnalysisEngine } from "../engine-adapter/loadAnalysisEngine";
import { refusalOf, ImageRefusal } from "../workspace/intake/imageRefusal";
import type { BatchAnswer, BatchJob, PreviewAnswer, PreviewJob, WorkerJob } from "./batchProtocol";
import { ImageMeasurement } from "./imageMeasurement";

interface WorkerScope {
  onmessage: ((event: MessageEvent<WorkerJob>) => void) | null;
  postMessage(message: BatchAnswer | PreviewAnswer, transfer?: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

const measurement = loadAnalysisEngine().then((loaded) => (loaded.ok ? new ImageMeasurement(loaded.engine) : null));

async function measured(job: BatchJob): Promise<BatchAnswer> {
  const measuring = await measurement;
  if (measuring === null) return { job: job.job, ok: false, failure: "engine", detail: "the analysis engine did not load" };
  try {
    return { job: job.job, ok: true, ...(await measuring.measure(job)) };
  } catch (error) {
    return { job: job.job, ok: false, failure: error instanceof ImageRefusal ? refusalOf(error) : "engine", detail: String(error) };
  }
}

async function previewed(job: PreviewJob): Promise<PreviewAnswer> {
  const measuring = await measurement;
  const preview = measuring === null ? null : await measuring.preview(job).catch(() => null);
  return { job: job.job, preview };
}

// Jobs run one at a time, in the order they came; a measuring job's file starts decoding as it comes.
let queue: Promise<void> = Promise.resolve();

scope.onmessage = ({ data }) => {
  if (data.kind === "measure") void measurement.then((measuring) => measuring?.decodeAhead(data));
  queue = queue.then(async () => {
    if (data.kind === "measure") {
      scope.postMessage(await measured(data));
      return;
    }
    const answer = await previewed(data);
    scope.postMessage(answer, answer.preview === null ? [] : [answer.preview]);
  });
};
