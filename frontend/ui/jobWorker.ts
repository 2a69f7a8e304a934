// A worker of the page started on first use, which answers each job in one message naming the job.
// A worker that fails settles every job still open with the failure's answer, and the next job starts
// another.

/** A job's number, which its answer repeats. */
interface Numbered {
  job: number;
}

export class JobWorker<Job extends Numbered, Answer extends Numbered> {
  private worker: Worker | null = null;
  private lastJob = 0;
  private readonly waiting = new Map<number, (answer: Answer) => void>();

  constructor(
    /** Starts the worker (`new Worker(new URL(…, import.meta.url))`, which the bundler must see where the worker's module is named). */
    private readonly start: () => Worker,
    /** The answer a job gets when the worker fails. */
    private readonly failed: (job: number) => Answer,
    /** Hears that the worker failed, and with it all it held. */
    private readonly lost: () => void = () => {},
  ) {}

  /** The worker's answer to `work`. */
  ask(work: Omit<Job, "job">, transfer: Transferable[] = []): Promise<Answer> {
    const job = ++this.lastJob;
    return new Promise((settle) => {
      this.waiting.set(job, settle);
      this.running().postMessage({ ...work, job }, transfer);
    });
  }

  private running(): Worker {
    if (this.worker !== null) return this.worker;
    const started = this.start();
    started.onmessage = ({ data: answer }: MessageEvent<Answer>) => {
      this.waiting.get(answer.job)?.(answer);
      this.waiting.delete(answer.job);
    };
    started.onerror = () => {
      for (const [job, settle] of this.waiting) settle(this.failed(job));
      this.waiting.clear();
      started.terminate();
      this.worker = null;
      this.lost();
    };
    this.worker = started;
    return started;
  }
}
