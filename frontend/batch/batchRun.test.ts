import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Roi } from "../model/roi";
import { measuredDot } from "../results/results.fixture";
import type { BatchAnswer, BatchFailure, BatchJob } from "./batchProtocol";
import { BatchRun, type BatchItem, type BatchSetup } from "./batchRun";

/** A worker that keeps the jobs it is sent; the test answers them. */
class HeldWorker {
  onmessage: ((event: { data: BatchAnswer }) => void) | null = null;
  readonly jobs: BatchJob[] = [];
  terminated = false;
  postMessage(job: BatchJob): void {
    this.jobs.push(job);
  }
  terminate(): void {
    this.terminated = true;
  }
  answer(job: BatchJob, failure?: BatchFailure): void {
    const answer: BatchAnswer =
      failure === undefined
        ? { job: job.job, ok: true, width: 100, height: 80, polarity: "dark-on-light", results: [measuredDot()], pixelCounts: [317], csvRows: [`${job.rois[0]?.cx}`], thumbnail: job.thumbnail ? "data:image/jpeg;base64,/9j/" : null }
        : { job: job.job, ok: false, failure, detail: "" };
    this.onmessage?.({ data: answer });
  }
}

const LAYOUT: Roi[] = [{ id: 1, cx: 50, cy: 40, radius: 10, type: "sample", label: "A1" }];
const SETUP: BatchSetup = {
  layout: LAYOUT,
  polarity: null,
  settings: { quantMode: "grayscale", backgroundMethod: "annular", rollingBallRadius: 30, saturationWarnPercent: 5 },
  maxSide: 4096,
};
const png = (name: string) => new File([new Uint8Array(8)], name, { type: "image/png" });

function startRun(processors: number, afterShown?: (then: () => void) => void) {
  vi.stubGlobal("navigator", { hardwareConcurrency: processors });
  const workers: HeldWorker[] = [];
  const createWorker = () => {
    const worker = new HeldWorker();
    workers.push(worker);
    return worker as unknown as Worker;
  };
  const run = new BatchRun(SETUP, createWorker, afterShown);
  const states = () => run.snapshot().map((item) => [item.file.name, item.status, item.failure]);
  return { run, workers, states };
}

describe("a batch run", () => {
  beforeEach(() => vi.unstubAllGlobals());
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [1, 1],
    [2, 1],
    [3, 2],
    [16, 2],
  ])("leaves one of %i processors to the interface: %i measuring workers, started with the preview's", (processors, measuring) => {
    const { run, workers } = startRun(processors);
    run.start();
    expect(workers).toHaveLength(measuring + 1);
  });

  it("starts measuring added images only once the interface has shown them, and not after batch mode closed", () => {
    const shown: Array<() => void> = [];
    const { run, workers, states } = startRun(3, (then) => shown.push(then));
    run.add([png("a.png")]);
    expect(states()).toEqual([["a.png", "waiting", null]]);
    expect(workers).toHaveLength(0);
    shown[0]!();
    expect(states()).toEqual([["a.png", "quantifying", null]]);
    run.add([png("b.png")]);
    run.dispose();
    const started = workers.length;
    shown[1]!();
    expect(workers).toHaveLength(started);
    expect(workers.every((worker) => worker.terminated)).toBe(true);
  });

  it("fails a file the intake refuses by its type or size at once and measures the others, two jobs per worker", () => {
    const { run, workers, states } = startRun(3);
    const hugeJpeg = new File([new Uint8Array(10_485_761)], "e.jpg", { type: "image/jpeg" });
    run.add([png("a.png"), new File(["x"], "b.txt", { type: "text/plain" }), png("c.png"), png("d.png"), hugeJpeg, png("f.png"), png("g.png")]);
    expect(states()).toEqual([
      ["a.png", "quantifying", null],
      ["b.txt", "failed", "invalidFormat"],
      ["c.png", "quantifying", null],
      ["d.png", "quantifying", null],
      ["e.jpg", "failed", "fileTooLarge"],
      ["f.png", "quantifying", null],
      ["g.png", "waiting", null],
    ]);
    const [first, second] = workers as [HeldWorker, HeldWorker];
    const names = (worker: HeldWorker) => worker.jobs.map((job) => (job.file as File).name);
    expect([names(first), names(second)]).toEqual([
      ["a.png", "d.png"],
      ["c.png", "f.png"],
    ]);
    expect(first.jobs[0]).toMatchObject({ rois: LAYOUT, polarity: null, thumbnail: true, maxSide: 4096 });
    first.answer(first.jobs[0]!);
    expect(names(first)).toEqual(["a.png", "d.png", "g.png"]);
    second.answer(second.jobs[0]!, "fileDamaged");
    first.answer(first.jobs[1]!, "engine");
    second.answer(second.jobs[1]!);
    first.answer(first.jobs[2]!);
    expect(states()).toEqual([
      ["a.png", "done", null],
      ["b.txt", "failed", "invalidFormat"],
      ["c.png", "failed", "fileDamaged"],
      ["d.png", "failed", "engine"],
      ["e.jpg", "failed", "fileTooLarge"],
      ["f.png", "done", null],
      ["g.png", "done", null],
    ]);
    expect(run.snapshot()[0]?.measurement).toMatchObject({ width: 100, height: 80, pixelCounts: [317], csvRows: ["50"] });
  });

  it("measures a moved layout again, also when it moved while being measured, and keeps the other images", () => {
    const { run, workers, states } = startRun(1);
    run.add([png("a.png"), png("b.png")]);
    const worker = workers[0]!;
    const [a, b] = run.snapshot() as [BatchItem, BatchItem];
    expect(worker.jobs[1]).toMatchObject({ image: b.id, rois: LAYOUT });
    run.setOffset(a.id, { dx: 5, dy: -2 });
    worker.answer(worker.jobs[0]!);
    // The answer was for the old place: the image is measured again, its thumbnail kept.
    expect(states()).toEqual([
      ["a.png", "quantifying", null],
      ["b.png", "quantifying", null],
    ]);
    expect(worker.jobs[2]).toMatchObject({ image: a.id, rois: [{ ...LAYOUT[0], cx: 55, cy: 38 }], thumbnail: false });
    worker.answer(worker.jobs[1]!);
    worker.answer(worker.jobs[2]!);
    run.setOffset(b.id, { dx: 1, dy: 0 });
    expect(states()).toEqual([
      ["a.png", "done", null],
      ["b.png", "quantifying", null],
    ]);
    expect(worker.jobs[3]).toMatchObject({ image: b.id, rois: [{ ...LAYOUT[0], cx: 51 }], thumbnail: false });
  });

  it("measures the image being looked at next, and starts its workers again after being ended, keeping the thumbnails", () => {
    const { run, workers } = startRun(1);
    run.add([png("a.png"), png("b.png"), png("c.png"), png("d.png")]);
    const ids = run.snapshot().map((item) => item.id);
    run.setCurrent(ids[3]!);
    workers[0]!.answer(workers[0]!.jobs[0]!);
    expect(workers[0]!.jobs.map((job) => (job.file as File).name)).toEqual(["a.png", "b.png", "d.png"]);
    run.dispose();
    expect(workers[0]!.terminated).toBe(true);
    expect(run.snapshot().map((item) => item.status)).toEqual(["done", "waiting", "waiting", "waiting"]);
    run.setOffset(ids[0]!, { dx: 1, dy: 1 });
    expect(workers).toHaveLength(2);
    expect(workers[1]!.jobs.map((job) => [(job.file as File).name, job.thumbnail])).toEqual([
      ["d.png", true],
      ["a.png", false],
    ]);
    expect(run.snapshot()[0]?.thumbnailUrl).toMatch(/^data:image\/jpeg;base64,/);
  });
});
