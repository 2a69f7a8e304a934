// A batch image made into its working image in the batch worker, as the single-image load makes it:
// the file's content judged and decoded by the intake's own rules (a PNG or JPEG by the browser, with
// createImageBitmap and an offscreen surface in place of the page's image elements), fitted so that
// neither side exceeds the largest dimension by the engine's resampling, and converted to the grey
// raster that is measured: the page-side conversion of its RGBA pixels, or for a 16-bit picture the
// engine's 16-bit grey at full depth, whose 8-bit view the membrane rule judges.
import type { AnalysisEngine, Picture } from "../engine-adapter/AnalysisEngine";
import type { GrayImage } from "../engine-adapter/types";
import { displayRgba, eightBitView, type FullDepthPicture } from "../workspace/intake/fullDepth";
import { checkedImage, rgbaOfPicture } from "../workspace/intake/imageContent";
import { fittedSize } from "../workspace/intake/imageGeometry";
import { ImageRefusal } from "../workspace/intake/imageRefusal";
import { readRgba } from "../workspace/intake/imagePreparation";
import { pageSideGrayscale } from "../workspace/intake/pageGrayscale";

export interface WorkingImage {
  /** The raster quantified: 8-bit, or 16-bit for a picture kept at full depth. */
  grayImage: GrayImage;
  /** The 8-bit raster the membrane rule judges. */
  judged: Uint8Array;
  /** The RGBA pixels that show the working image (a 16-bit one stretched as the workspace shows it). */
  shown(): Uint8ClampedArray<ArrayBuffer>;
}

/** The pixels of a PNG or JPEG file, decoded by the browser from the file itself (its bytes stay where they are). */
async function browserDecoded(file: Blob): Promise<Picture<Uint8Array>> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new ImageRefusal("fileDamaged");
  }
  try {
    const { width, height } = bitmap;
    const data = readRgba(bitmap);
    return { data: new Uint8Array(data.buffer, data.byteOffset, data.length), width, height, channels: 4 };
  } finally {
    bitmap.close();
  }
}

/** The picture fitted to `maxSide` by the engine's area averaging; itself when it fits. */
function fitted<T extends Uint8Array | Uint16Array>(picture: Picture<T>, maxSide: number, engine: AnalysisEngine): Picture<T> {
  const size = fittedSize(picture.width, picture.height, maxSide);
  if (size === null) throw new ImageRefusal("dimensionsTooLarge");
  if (size.width === picture.width && size.height === picture.height) return picture;
  return engine.resample(picture, size.width, size.height);
}

function fullDepthWorkingImage(picture: FullDepthPicture, engine: AnalysisEngine): WorkingImage {
  const { width, height } = picture;
  const gray = engine.gray16(picture);
  return { grayImage: { gray, width, height }, judged: eightBitView(gray), shown: () => displayRgba(picture) };
}

function eightBitWorkingImage({ data, width, height }: Picture<Uint8Array>): WorkingImage {
  const rgba = new Uint8ClampedArray(data.buffer as ArrayBuffer, data.byteOffset, data.length);
  const gray = pageSideGrayscale(rgba, width, height);
  return { grayImage: { gray, width, height }, judged: gray, shown: () => rgba };
}

/** The working image of a file; rejects with an `ImageRefusal` saying why when it has none. */
export async function workingImage(file: Blob, maxSide: number, engine: AnalysisEngine): Promise<WorkingImage> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const checked = checkedImage(bytes);
  if ("browserDecodes" in checked) return eightBitWorkingImage(fitted(await browserDecoded(file), maxSide, engine));
  const { data, width, height, channels } = checked.picture;
  if (data instanceof Uint16Array) return fullDepthWorkingImage(fitted({ data, width, height, channels }, maxSide, engine), engine);
  const rgba = rgbaOfPicture({ data, width, height, channels });
  return eightBitWorkingImage(fitted({ data: new Uint8Array(rgba.buffer), width, height, channels: 4 }, maxSide, engine));
}
