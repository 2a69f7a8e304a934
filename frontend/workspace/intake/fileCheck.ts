// The drop zone's check of a file before it is read: its size, then its media type.
import type { ToolTextKey } from "../../text/toolTexts";

/** 10 × 1024 × 1024 bytes. */
export const DROP_ZONE_SIZE_LIMIT = 10_485_760;

const ACCEPTED_TYPE = /^image\/(png|jpeg|jpg)$/;

export type FileRefusal = Extract<ToolTextKey, "fileTooLarge" | "invalidFormat">;

/** The text key of the refusal, or null when the file may be read. */
export function checkDroppedFile(file: { size: number; type: string }, sizeLimit = DROP_ZONE_SIZE_LIMIT): FileRefusal | null {
  if (file.size > sizeLimit) return "fileTooLarge";
  if (!ACCEPTED_TYPE.test(file.type)) return "invalidFormat";
  return null;
}
