// The analysis file worker keeps the images of the file it packed last, so that the restore copy,
// packed again after every committed change, does not copy the same image to the worker each time
// (for a 4096 × 4096 picture, a pause of about 50 ms on the interface thread). A packing job carries
// each image's bytes, or null for an image the worker holds under that archive entry. Entries name
// their bytes by hash, so an entry held is the image asked for.

/** The images of a packing job: bytes, or null for the bytes the worker holds under that entry. */
export type SentImages = ReadonlyMap<string, Uint8Array | null>;

/** `images` as a job to a worker holding the entries `held` carries them. */
export function imagesToSend(images: ReadonlyMap<string, Uint8Array>, held: ReadonlySet<string>): SentImages {
  return new Map([...images].map(([entry, bytes]) => [entry, held.has(entry) ? null : bytes]));
}

/** The job's images with the held ones filled in; null when it names an image that is not held. */
export function receivedImages(sent: SentImages, held: ReadonlyMap<string, Uint8Array>): Map<string, Uint8Array> | null {
  const images = new Map<string, Uint8Array>();
  for (const [entry, bytes] of sent) {
    const image = bytes ?? held.get(entry);
    if (image === undefined) return null;
    images.set(entry, image);
  }
  return images;
}
