// The one load operation through which every new working image passes: the image's pixels, grey
// raster (at the image's own depth: 16-bit for a full-depth image) and polarity verdict, made with it
// off the interface thread by the image services, put in place with the resets and the recent-image
// bookkeeping. The pixels as detection takes them are kept in the state with the image.
import type { GrayImage, PolarityVerdict } from "../../engine-adapter/types";
import { withMembraneVerdict, withPendingPolarityDecided } from "../polarityDecision";
import type { DecodedImage, WorkspaceState } from "../workspaceState";
import { preparationOf, type WorkingPixels } from "./imageServices";
import { defaultRecentImageName, recentImageId, withRecentImage } from "./recentImages";

export interface LoadOptions {
  /** Name for a new recent-image entry. */
  name?: string;
  /** Re-opens this recent-image entry; no entry is added. */
  historyId?: string;
  /** Leaves the recent images alone. */
  skipHistory?: boolean;
  /** Keeps grid points, guide lines, the rotation base and both rotation angles. */
  preserveOriginal?: boolean;
}

/** A working image with everything derived from it, ready to be put in place. */
export interface PreparedImage {
  image: DecodedImage;
  pixels: WorkingPixels;
  grayImage: GrayImage;
  /** The membrane's verdict on the image, when it was judged with the image; else the engine decides. */
  verdict?: PolarityVerdict | null;
  /** Present when the load makes a new recent-image entry. */
  newEntry: NewRecentEntry | null;
}

interface NewRecentEntry {
  id: string;
  dataUrl: string;
  thumbUrl: string;
  loadedAt: number;
}

/** Whether a load with `options` makes a new recent-image entry (and so needs a thumbnail). */
export function makesNewEntry(options: LoadOptions): boolean {
  return !options.skipHistory && options.historyId === undefined;
}

/** `image` with what it was made with, ready to be put in place with `options`. */
export function prepareImageLoad(image: DecodedImage, options: LoadOptions): PreparedImage {
  const { pixels, grayImage, verdict, thumbUrl } = preparationOf(image);
  const loadedAt = Date.now();
  return {
    image,
    pixels,
    grayImage,
    verdict,
    newEntry: makesNewEntry(options)
      ? {
          id: recentImageId(loadedAt),
          // The file's content as read, or the working image's own encoding.
          dataUrl: image.src,
          thumbUrl: thumbUrl ?? "",
          loadedAt,
        }
      : null,
  };
}

/**
 * Puts a prepared image in place. Its polarity is decided afresh by the membrane rule: the verdict
 * made with the image, else the engine's at once when it is there, else as soon as it is. The ROI
 * list is reset to empty by the caller, through the edit history. The selection, the mode, the crop
 * rectangle, the pre-crop image, the settings, the view values and the templates are left as they are.
 */
export function withLoadedImage(state: WorkspaceState, prepared: PreparedImage, options: LoadOptions): WorkspaceState {
  const { image, pixels, grayImage, verdict, newEntry } = prepared;
  const undecided: WorkspaceState = {
    ...state,
    imageData: image,
    pixels,
    grayImage,
    polarityDecidedBy: "nobody",
    polarityWeak: false,
    gridSkipped: null,
  };
  let next = verdict ? withMembraneVerdict(undecided, verdict) : withPendingPolarityDecided(undecided);
  if (!options.preserveOriginal) {
    next = {
      ...next,
      gridConfig: { ...next.gridConfig, originX: null, originY: null, endX: null, endY: null },
      guideLines: null,
      rotationBaseImage: image,
      appliedRotation: 0,
      previewRotation: 0,
    };
  }
  if (options.skipHistory) return next;
  if (options.historyId !== undefined) {
    const reopened = next.recentImages.find((entry) => entry.id === options.historyId);
    return {
      ...next,
      activeRecentImageId: options.historyId,
      rotationBaseOrigin: reopened ? { source: { name: reopened.name, dataUrl: reopened.dataUrl }, geometry: [] } : null,
    };
  }
  if (newEntry === null) return next;
  const entry = {
    ...newEntry,
    name: options.name ?? defaultRecentImageName(next.recentImages),
    width: grayImage.width,
    height: grayImage.height,
  };
  return {
    ...next,
    recentImages: withRecentImage(next.recentImages, entry),
    activeRecentImageId: entry.id,
    rotationBaseOrigin: { source: { name: entry.name, dataUrl: entry.dataUrl }, geometry: [] },
  };
}
