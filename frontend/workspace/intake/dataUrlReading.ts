// A chosen file's content read as a data URL by a worker of its own (see dataUrlWorker.ts), on the
// page when that worker cannot.
import { JobWorker } from "../../ui/jobWorker";
import { readAsDataUrl } from "./dataUrls";
import type { DataUrlAnswer, DataUrlJob } from "./dataUrlWorker";

const dataUrlWorker = new JobWorker<DataUrlJob, DataUrlAnswer>(
  () => new Worker(new URL("./dataUrlWorker.ts", import.meta.url), { type: "module" }),
  (job) => ({ job, dataUrl: null }),
);

/** The content of `file` as a data URL, read by a worker; by the page when the worker cannot. */
export async function readAsDataUrlAside(file: Blob): Promise<string> {
  const { dataUrl } = await dataUrlWorker.ask({ file });
  return dataUrl ?? readAsDataUrl(file);
}
