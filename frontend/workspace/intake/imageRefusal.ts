// Why a file loads nothing: each reason has its text in both languages, shown where the file was
// chosen (the drop zone, or beside Replace Image and the recent images).
import type { ToolTextKey } from "../../text/toolTexts";

export type LoadRefusal = Extract<
  ToolTextKey,
  | "fileTooLarge"
  | "tiffTooLarge"
  | "invalidFormat"
  | "fileEmpty"
  | "fileDamaged"
  | "notAnImage"
  | "unsupportedImage"
  | "dimensionsTooLarge"
>;

/** A file, or a recent image, that is refused; the image and ROIs in the workspace stay as they were. */
export class ImageRefusal extends Error {
  constructor(readonly reason: LoadRefusal) {
    super(reason);
    this.name = "ImageRefusal";
  }
}

/** The refusal behind a failed load: its own reason, or a damaged file for any other failure. */
export function refusalOf(error: unknown): LoadRefusal {
  return error instanceof ImageRefusal ? error.reason : "fileDamaged";
}
