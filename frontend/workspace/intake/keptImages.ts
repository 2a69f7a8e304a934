// The images the image worker keeps for their display copies, by the job that prepared them: the
// last few, and any older one whose follow-up (its detection raster and the page's copy) is still to
// be made from it. An image that leaves is closed.

interface Closable {
  close(): void;
}

export class KeptImages<Image extends Closable> {
  private readonly images = new Map<number, Image>();
  private readonly followed = new Set<number>();

  /** `kept`: how many images stay besides those still followed up. */
  constructor(private readonly kept: number) {}

  get(job: number): Image | undefined {
    return this.images.get(job);
  }

  /** Keeps `image` as the newest; `followed` keeps it, however old, until `followedUp`. */
  keep(job: number, image: Image, followed = false): void {
    const before = this.images.get(job);
    if (before !== undefined && before !== image) before.close();
    this.images.delete(job);
    this.images.set(job, image);
    if (followed) this.followed.add(job);
    this.closeOldest();
  }

  /** The follow-up of `job` is done: its image may now leave like any other. */
  followedUp(job: number): void {
    this.followed.delete(job);
    this.closeOldest();
  }

  /** Lets go of the image of `job` without closing it (it has been handed on). */
  release(job: number): void {
    this.images.delete(job);
  }

  /** Closes the oldest images not followed up beyond the number kept. */
  private closeOldest(): void {
    const free = [...this.images.keys()].filter((job) => !this.followed.has(job));
    for (const job of free.slice(0, Math.max(0, free.length - this.kept))) {
      this.images.get(job)?.close();
      this.images.delete(job);
    }
  }
}
