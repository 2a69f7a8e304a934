// The batch worker: its own instance of the engine module, measuring one batch image per message off
// the interface thread.
import { loadAnalysisEngine } from "../engine-adapter/loadAnalysisEngine";
import type { BatchAnswer, BatchJob } from "./batchProtocol";
import { ImageMeasurement } from "./imageMeasurement";
import { UndecodableImage } from "./workingPixels";

interface WorkerScope {
  onmessage: ((event: MessageEvent<BatchJob>) => void) | null;
  postMessage(message: BatchAnswer): void;
}

const scope = self as unknown as WorkerScope;

const measurement = loadAnalysisEngine().then((loaded) => (loaded.ok ? new ImageMeasurement(loaded.engine) : null));

async function answer(job: BatchJob): Promise<BatchAnswer> {
  const measuring = await measurement;
  if (measuring === null) return { job: job.job, ok: false, failure: "engine", detail: "the analysis engine did not load" };
  try {
    return { job: job.job, ok: true, ...(await measuring.measure(job)) };
  } catch (error) {
    return { job: job.job, ok: false, failure: error instanceof UndecodableImage ? "decode" : "engine", detail: String(error) };
  }
}

scope.onmessage = (event) => {
  void answer(event.data).then((message) => scope.postMessage(message));
};
