// The analysis file worker keeps the images of the file it packed last, and the source file it read
// last, so that the restore copy, packed again after every committed change, does not copy the same
// image to the worker each time (for a 4096 × 4096 picture, a pause of about 50 ms on the interface
// thread, 100 ms for a 32 MiB scan). A packing job carries each image's bytes, or null for an image the
// worker holds under that archive entry or by its hash. Entries name their bytes by hash, so an entry
// held is the image asked for.

/** The images of a packing job: bytes, or null for the bytes the worker holds under that entry. */
export type SentImages = ReadonlyMap<string, Uint8Array | null>;

/** `images` as a job to a worker holding the entries `held` carries them. */
export function imagesToSend(images: ReadonlyMap<string, Uint8Array>, held: ReadonlySet<string>): SentImages {
  return new Map([...images].map(([entry, bytes]) => [entry, held.has(entry) ? null : bytes]));
}

/** The hash an image's archive entry names it by (`images/<sha256>.<extension>`); null for another entry. */
export function entryHash(entry: string): string | null {
  return /^images\/([0-9a-f]{64})\./.exec(entry)?.[1] ?? null;
}

/** An image a worker holds by its hash. */
export interface HashedImage {
  sha256: string;
  bytes: Uint8Array;
}

/**
 * The job's images with the held ones filled in, under their entry or, for `byHash`, by the hash
 * their entry names; null when it names an image that is not held.
 */
export function receivedImages(sent: SentImages, held: ReadonlyMap<string, Uint8Array>, byHash: HashedImage | null = null): Map<string, Uint8Array> | null {
  const images = new Map<string, Uint8Array>();
  for (const [entry, bytes] of sent) {
    const image = bytes ?? held.get(entry) ?? (byHash !== null && entryHash(entry) === byHash.sha256 ? byHash.bytes : undefined);
    if (image === undefined) return null;
    images.set(entry, image);
  }
  return images;
}
