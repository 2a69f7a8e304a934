// Reads files as data URLs off the interface thread: a browser encodes a data URL where it is read, which
// for a scan of tens of megabytes holds that thread for half a second. One file per message, answered
// with the same job number and the data URL, or null when the file cannot be read.
import { readAsDataUrl } from "./dataUrls";

export interface DataUrlJob {
  job: number;
  file: Blob;
}

export interface DataUrlAnswer {
  job: number;
  dataUrl: string | null;
}

interface WorkerScope {
  onmessage: ((event: MessageEvent<DataUrlJob>) => void) | null;
  postMessage(message: DataUrlAnswer): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = ({ data: { job, file } }) => {
  void readAsDataUrl(file).then(
    (dataUrl) => scope.postMessage({ job, dataUrl }),
    () => scope.postMessage({ job, dataUrl: null }),
  );
};
