// The batch on the interface thread: its images with their states and layout offsets, and the
// workers that measure them. Every change replaces the list of items, so views draw snapshots.
import type { Polarity, QuantSettings } from "../engine-adapter/types";
import type { Roi } from "../model/roi";
import { checkDroppedFile } from "../workspace/intake/fileCheck";
import type { BatchAnswer, BatchFailure, BatchMeasurement, PreviewAnswer, WorkerJob } from "./batchProtocol";
import { NO_OFFSET, placedLayout, type LayoutOffset } from "./layoutPlacement";

export type BatchStatus = "waiting" | "quantifying" | "done" | "failed";

export interface BatchItem {
  id: number;
  file: File;
  offset: LayoutOffset;
  status: BatchStatus;
  failure: BatchFailure | null;
  /** The latest measurement; kept while a moved layout is measured again. */
  measurement: Omit<BatchMeasurement, "thumbnail"> | null;
  thumbnailUrl: string | null;
}

/** What every image of the batch is measured with, taken from the workspace when batch mode opens. */
export interface BatchSetup {
  layout: readonly Roi[];
  /** A polarity the user chose for the working image applies to every image; null lets each image's membrane decide. */
  polarity: Polarity | null;
  settings: QuantSettings;
  maxSide: number;
}

interface Running {
  item: number;
  offset: LayoutOffset;
}

/**
 * Workers beside the interface thread: one processor is left to the interface (and the browser's
 * own decoding and drawing), so that it answers at once while a batch runs; more than two would wait
 * for memory.
 */
function workerCount(): number {
  return Math.max(1, Math.min(2, (navigator.hardwareConcurrency || 1) - 1));
}

/**
 * Jobs a worker holds at once: the one it measures and the next, whose file it decodes meanwhile (the
 * browser decodes on threads of its own).
 */
const JOBS_PER_WORKER = 2;

export class BatchRun {
  private items: readonly BatchItem[] = [];
  private nextId = 1;
  private nextJob = 1;
  private current: number | null = null;
  private readonly workers: Worker[] = [];
  /** The places free for a job: each worker once for every job it could take now. */
  private readonly freePlaces: Worker[] = [];
  private readonly running = new Map<number, Running>();
  private readonly listeners = new Set<() => void>();
  /** The worker that makes the viewer's pictures, beside those that measure; started with them, or when first asked. */
  private previewWorker: Worker | null = null;
  private readonly previews = new Map<number, (preview: ImageBitmap | null) => void>();
  /** Counts the disposals: images added before one are measured only once the run goes on. */
  private generation = 0;

  constructor(
    readonly setup: BatchSetup,
    private readonly createWorker: () => Worker,
    /** Calls back once the interface has shown the images just added; measuring them starts then. */
    private readonly afterShown: (then: () => void) => void = (then) => then(),
  ) {}

  readonly snapshot = (): readonly BatchItem[] => this.items;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Adds files in the order given; a file the intake refuses by its size or type fails at once. */
  add(files: readonly File[]): void {
    this.addPlaced(files.map((file) => ({ file, offset: NO_OFFSET })));
  }

  /** Adds files each with the layout already moved on it, as a saved batch holds them. */
  addPlaced(images: readonly { file: File; offset: LayoutOffset }[]): void {
    const added = images.map(({ file, offset }): BatchItem => {
      const refusal = checkDroppedFile(file);
      return {
        id: this.nextId++,
        file,
        offset,
        status: refusal === null ? "waiting" : "failed",
        failure: refusal,
        measurement: null,
        thumbnailUrl: null,
      };
    });
    this.items = [...this.items, ...added];
    this.notify();
    // The strip is first drawn while the processors are free, not beside the first images' decoding.
    const run = this.generation;
    this.afterShown(() => {
      if (run === this.generation) this.publish(this.items);
    });
  }

  /** The items once every image is measured or has failed. */
  settled(): Promise<readonly BatchItem[]> {
    const isSettled = () => this.items.every((item) => item.status === "done" || item.status === "failed");
    return new Promise((resolve) => {
      if (isSettled()) return resolve(this.items);
      const stop = this.subscribe(() => {
        if (!isSettled()) return;
        stop();
        resolve(this.items);
      });
    });
  }

  /** Moves the layout on one image; the image is measured again. */
  setOffset(id: number, offset: LayoutOffset): void {
    this.publish(
      this.items.map((item) =>
        item.id !== id || item.failure !== null ? item : { ...item, offset, status: item.status === "quantifying" ? item.status : "waiting" },
      ),
    );
  }

  /** The image being looked at is measured before the others. */
  setCurrent(id: number | null): void {
    this.current = id;
  }

  /**
   * Starts the workers ahead of the first image, and measures any images waiting: each worker loads
   * its own engine, which takes a processor for a while, better spent while the user chooses the
   * images than while the strip is first drawn.
   */
  start(): void {
    if (this.workers.length === 0) this.startWorkers();
    this.previewer();
    this.publish(this.items);
  }

  /** The item's working image scaled to `width` × `height`, made off the interface thread; null when it cannot be made. */
  preview(item: BatchItem, width: number, height: number): Promise<ImageBitmap | null> {
    const job: WorkerJob = { kind: "preview", job: this.nextJob++, file: item.file, maxSide: this.setup.maxSide, width, height };
    this.previewer().postMessage(job);
    return new Promise((resolve) => this.previews.set(job.job, resolve));
  }

  private previewer(): Worker {
    if (this.previewWorker === null) {
      const worker = this.createWorker();
      worker.onmessage = ({ data }: MessageEvent<PreviewAnswer>) => {
        this.previews.get(data.job)?.(data.preview);
        this.previews.delete(data.job);
      };
      this.previewWorker = worker;
    }
    return this.previewWorker;
  }

  /** Ends the workers. Images being measured wait again, and workers start anew should the run go on. */
  dispose(): void {
    this.generation += 1;
    for (const worker of this.workers) worker.terminate();
    this.workers.length = 0;
    this.previewWorker?.terminate();
    this.previewWorker = null;
    for (const answer of this.previews.values()) answer(null);
    this.previews.clear();
    this.freePlaces.length = 0;
    this.running.clear();
    this.items = this.items.map((item) => (item.status === "quantifying" ? { ...item, status: "waiting" } : item));
  }

  /** Starts the workers when the first image waits. */
  private startWorkers(): void {
    for (let index = 0; index < workerCount(); index++) {
      const worker = this.createWorker();
      worker.onmessage = (event: MessageEvent<BatchAnswer>) => this.settle(worker, event.data);
      this.workers.push(worker);
    }
    // Jobs go to every worker before any worker gets its second.
    for (let place = 0; place < JOBS_PER_WORKER; place++) this.freePlaces.push(...this.workers);
  }

  private nextWaiting(): BatchItem | undefined {
    const waiting = this.items.filter((item) => item.status === "waiting" && !this.isRunning(item.id));
    return waiting.find((item) => item.id === this.current) ?? waiting[0];
  }

  private isRunning(id: number): boolean {
    for (const running of this.running.values()) if (running.item === id) return true;
    return false;
  }

  private schedule(): void {
    let item = this.nextWaiting();
    if (item !== undefined && this.workers.length === 0) this.startWorkers();
    let worker = this.freePlaces[0];
    while (item !== undefined && worker !== undefined) {
      this.freePlaces.shift();
      const job: WorkerJob = {
        kind: "measure",
        job: this.nextJob++,
        image: item.id,
        file: item.file,
        rois: placedLayout(this.setup.layout, item.offset),
        polarity: this.setup.polarity,
        settings: this.setup.settings,
        maxSide: this.setup.maxSide,
        thumbnail: item.thumbnailUrl === null,
      };
      this.running.set(job.job, { item: item.id, offset: item.offset });
      worker.postMessage(job);
      const started = item.id;
      this.items = this.items.map((entry) => (entry.id === started ? { ...entry, status: "quantifying" } : entry));
      item = this.nextWaiting();
      worker = this.freePlaces[0];
    }
  }

  private settle(worker: Worker, answer: BatchAnswer): void {
    const running = this.running.get(answer.job);
    this.running.delete(answer.job);
    this.freePlaces.push(worker);
    if (running === undefined) return;
    this.publish(
      this.items.map((item) => {
        if (item.id !== running.item) return item;
        const thumbnailUrl = item.thumbnailUrl ?? (answer.ok ? answer.thumbnail : null);
        // The layout moved while it was measured: measure it again where it is now.
        if (item.offset !== running.offset) return { ...item, status: "waiting", thumbnailUrl };
        if (!answer.ok) return { ...item, status: "failed", failure: answer.failure, thumbnailUrl };
        const { thumbnail: _, job: __, ok: ___, ...measurement } = answer;
        return { ...item, status: "done", measurement, thumbnailUrl };
      }),
    );
  }

  private publish(items: readonly BatchItem[]): void {
    this.items = items;
    this.schedule();
    this.notify();
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}
