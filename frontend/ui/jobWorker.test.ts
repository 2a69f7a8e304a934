import { describe, expect, it } from "vitest";
import { JobWorker } from "./jobWorker";

interface Job {
  job: number;
  value: number;
}
interface Answer {
  job: number;
  doubled: number | null;
}

/** A worker that keeps the messages posted to it until the test answers them or makes it fail. */
class FakeWorker {
  onmessage: ((event: MessageEvent<Answer>) => void) | null = null;
  onerror: (() => void) | null = null;
  posted: Job[] = [];
  terminated = false;
  postMessage(job: Job) {
    this.posted.push(job);
  }
  answer(job: Job) {
    this.onmessage?.({ data: { job: job.job, doubled: 2 * job.value } } as MessageEvent<Answer>);
  }
  terminate() {
    this.terminated = true;
  }
}

describe("a job worker", () => {
  it("answers each job with the message naming it, whatever the order of the answers", async () => {
    const started: FakeWorker[] = [];
    const jobs = new JobWorker<Job, Answer>(() => started[started.push(new FakeWorker()) - 1] as unknown as Worker, (job) => ({ job, doubled: null }));
    const first = jobs.ask({ value: 1 });
    const second = jobs.ask({ value: 2 });
    const worker = started[0] as FakeWorker;
    worker.answer(worker.posted[1] as Job);
    worker.answer(worker.posted[0] as Job);
    expect([(await first).doubled, (await second).doubled]).toEqual([2, 4]);
    expect(started).toHaveLength(1);
  });

  it("gives the jobs open when the worker fails the failure's answer, tells of it, and starts another for the next job", async () => {
    const started: FakeWorker[] = [];
    let lost = 0;
    const jobs = new JobWorker<Job, Answer>(
      () => started[started.push(new FakeWorker()) - 1] as unknown as Worker,
      (job) => ({ job, doubled: null }),
      () => lost++,
    );
    const open = jobs.ask({ value: 3 });
    (started[0] as FakeWorker).onerror?.();
    expect((await open).doubled).toBeNull();
    expect([lost, (started[0] as FakeWorker).terminated]).toEqual([1, true]);
    const next = jobs.ask({ value: 5 });
    const restarted = started[1] as FakeWorker;
    restarted.answer(restarted.posted[0] as Job);
    expect((await next).doubled).toBe(10);
  });
});
