// The file-reading step: the bytes of a file (or of a recent image) made into a decoded image, or refused
// with the reason (`imageContent.ts` judges the content). 8-bit PNG and JPEG are decoded by the browser
// as they always were; a decoded 16-bit picture is kept at full depth.
import type { Picture } from "../../engine-adapter/AnalysisEngine";
import type { DecodedImage } from "../workspaceState";
import { checkedImage, rgbaOfPicture } from "./imageContent";
import { ImageRefusal } from "./imageRefusal";
import { decodeImage, fullDepthImage, imageOfRgba } from "./imageServices";

/** The image of a decoded picture: a 16-bit one at full depth, an 8-bit one as its RGBA pixels. */
function imageOfPicture(picture: Picture): Promise<DecodedImage> {
  const { data, width, height, channels } = picture;
  if (data instanceof Uint16Array) return fullDepthImage({ data, width, height, channels });
  return imageOfRgba({ rgba: rgbaOfPicture({ data, width, height, channels }), width, height }, "decodeTiff");
}

async function decodeByBrowser(bytes: Uint8Array, type: string): Promise<DecodedImage> {
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
  try {
    return await decodeImage(url);
  } catch {
    throw new ImageRefusal("fileDamaged");
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * The decoded image of a file's bytes; rejects with an `ImageRefusal` saying why when there is none.
 * The one entry through which files and recent images become images.
 */
export async function decodeImageFile(bytes: Uint8Array): Promise<DecodedImage> {
  const checked = checkedImage(bytes);
  return "picture" in checked ? imageOfPicture(checked.picture) : decodeByBrowser(bytes, checked.browserDecodes);
}
