// The file-reading step: the bytes of a file (or of a recent image) made into a decoded picture, or
// refused with the reason (`imageContent.ts` judges the content, whatever the file's name or type
// says). 8-bit PNG and JPEG are decoded by the browser as they always were; a 16-bit picture is kept
// at full depth. Runs in the image worker (`createImageBitmap`, no image elements).
import type { FullDepthPicture } from "./fullDepth";
import { checkedImage, rgbaOfPicture } from "./imageContent";
import { ImageRefusal } from "./imageRefusal";
import type { RgbaPixels } from "./imageServices";

/**
 * A decoded picture before it is fitted: decoded by the browser, 8-bit RGBA pixels, or a 16-bit
 * picture at full depth.
 */
export type DecodedPicture =
  | { kind: "bitmap"; bitmap: ImageBitmap }
  | { kind: "rgba"; pixels: RgbaPixels }
  | { kind: "full-depth"; picture: FullDepthPicture };

async function decodeByBrowser(file: Blob): Promise<DecodedPicture> {
  try {
    return { kind: "bitmap", bitmap: await createImageBitmap(file) };
  } catch {
    throw new ImageRefusal("fileDamaged");
  }
}

/**
 * The decoded picture of a file's bytes; rejects with an `ImageRefusal` saying why when there is none.
 * The one entry through which files and recent images become images. Given the file the bytes were
 * read from, the browser decodes the file itself rather than a copy of its bytes.
 */
export async function decodeImageFile(bytes: Uint8Array, file?: Blob): Promise<DecodedPicture> {
  const checked = checkedImage(bytes);
  if ("browserDecodes" in checked) {
    return decodeByBrowser(file ?? new Blob([bytes as Uint8Array<ArrayBuffer>], { type: checked.browserDecodes }));
  }
  const { data, width, height, channels } = checked.picture;
  if (data instanceof Uint16Array) return { kind: "full-depth", picture: { data, width, height, channels } };
  return { kind: "rgba", pixels: { rgba: rgbaOfPicture({ data, width, height, channels }), width, height } };
}
