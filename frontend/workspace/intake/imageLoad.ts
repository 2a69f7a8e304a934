// The one load operation through which every new working image passes: fitting, RGBA read-out,
// grey raster (at the image's own depth: 16-bit for a full-depth image), then the resets, the polarity and the recent-image bookkeeping. The RGBA pixels are
// read out here once and kept with the image, for auto-detection. The pixel work is done
// before anything changes, so a load that fails leaves the workspace as it was.
import type { AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import { eightBitView, fullDepthOf } from "./fullDepth";
import { pageSideGrayscale } from "./pageGrayscale";
import type { GrayImage } from "../../engine-adapter/types";
import { withPendingPolarityDecided } from "../polarityDecision";
import type { DecodedImage, WorkspaceState } from "../workspaceState";
import { fitImage, readRgba, thumbnailDataUrl, type RgbaPixels } from "./imageServices";
import { defaultRecentImageName, recentImageId, withRecentImage } from "./recentImages";

export interface LoadOptions {
  /** Name for a new recent-image entry. */
  name?: string;
  /** The file's content as read; stored in the new recent-image entry. */
  sourceDataUrl?: string;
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
  pixels: RgbaPixels;
  grayImage: GrayImage;
  /** Present when the load makes a new recent-image entry. */
  newEntry: NewRecentEntry | null;
}

interface NewRecentEntry {
  id: string;
  dataUrl: string;
  thumbUrl: string;
  loadedAt: number;
}

function makesNewEntry(options: LoadOptions): boolean {
  return !options.skipHistory && options.historyId === undefined;
}

/**
 * Fits, reads out and converts `decoded`. Null when the fitted size has a side of 0 pixels; rejects
 * when a step fails.
 */
export async function prepareImageLoad(
  decoded: DecodedImage,
  options: LoadOptions,
  maxSide: number,
  engine: () => Promise<AnalysisEngine>,
): Promise<PreparedImage | null> {
  const image = await fitImage(decoded, maxSide, engine);
  if (image === null) return null;
  const pixels = readRgba(image);
  const { rgba, width, height } = pixels;
  const full = fullDepthOf(image);
  let gray: Uint8Array | Uint16Array;
  if (full === null) {
    gray = pageSideGrayscale(rgba, width, height);
  } else {
    // A full-depth image is measured at full depth; detection and the polarity decision see its 8-bit view.
    gray = (await engine()).gray16(full.picture);
    pixels.fullDepthView = eightBitView(gray);
  }
  const loadedAt = Date.now();
  return {
    image,
    pixels,
    grayImage: { gray, width, height },
    newEntry: makesNewEntry(options)
      ? {
          id: recentImageId(loadedAt),
          // The working image's own encoding stands in when the caller has no file content.
          dataUrl: options.sourceDataUrl ?? image.src,
          thumbUrl: thumbnailDataUrl(image),
          loadedAt,
        }
      : null,
  };
}

/**
 * Puts a prepared image in place. Its polarity is decided afresh by the membrane rule, at once when
 * the engine is there, else as soon as it is. The ROI list is reset to empty by the caller, through the edit
 * history. The selection, the mode, the crop rectangle, the pre-crop image, the settings, the view
 * values and the templates are left as they are.
 */
export function withLoadedImage(state: WorkspaceState, prepared: PreparedImage, options: LoadOptions): WorkspaceState {
  const { image, pixels, grayImage, newEntry } = prepared;
  let next = withPendingPolarityDecided({
    ...state,
    imageData: image,
    pixels,
    grayImage,
    polarityDecidedBy: "nobody",
    polarityWeak: false,
    gridSkipped: null,
  });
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
