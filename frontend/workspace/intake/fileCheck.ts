// The check of a file before it is read, from its size and media type alone (the drop zone, Replace
// Image): PNG and JPEG up to 10 MiB, TIFF up to 256 MiB.
import type { LoadRefusal } from "./imageRefusal";

/** 10 × 1024 × 1024 bytes: the limit of PNG and JPEG files. */
export const DROP_ZONE_SIZE_LIMIT = 10_485_760;

/** 256 × 1024 × 1024 bytes: the limit of TIFF files, which hold uncompressed 16-bit scans. */
export const TIFF_SIZE_LIMIT = 268_435_456;

const ACCEPTED_TYPE = /^image\/(png|jpeg|jpg)$/;
const TIFF_NAME = /\.tiff?$/i;

/** What the file chooser offers: PNG, JPEG and TIFF (by type, and by name where no type is known). */
export const CHOOSER_ACCEPT = "image/png,image/jpeg,image/tiff,.tif,.tiff";

/** A TIFF by its media type, or by its name when the system gives no type. */
function isTiff(file: { type: string; name?: string }): boolean {
  return file.type === "image/tiff" || (file.type === "" && TIFF_NAME.test(file.name ?? ""));
}

export type FileRefusal = Extract<LoadRefusal, "fileTooLarge" | "tiffTooLarge" | "invalidFormat">;

/** The text key of the refusal, or null when the file may be read. */
export function checkDroppedFile(file: { size: number; type: string; name?: string }): FileRefusal | null {
  if (isTiff(file)) return file.size > TIFF_SIZE_LIMIT ? "tiffTooLarge" : null;
  if (file.size > DROP_ZONE_SIZE_LIMIT) return "fileTooLarge";
  if (!ACCEPTED_TYPE.test(file.type)) return "invalidFormat";
  return null;
}
