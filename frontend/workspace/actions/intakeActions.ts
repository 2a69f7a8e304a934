// Changes made by bringing an image in and transforming it, and by the start-up loads.
import { withLoadedImage, type LoadOptions, type PreparedImage } from "../intake/imageLoad";
import { limitTo180 } from "../intake/angles";
import { withoutRecentImage } from "../intake/recentImages";
import type { Roi } from "../../model/roi";
import type { WorkspaceChange, WorkspaceSnapshot } from "../workspaceStore";
import type { CropRect, DecodedImage, WorkspaceState } from "../workspaceState";

/**
 * One step to another image: `state` (the image with everything tied to it) and `rois` in place. Once
 * an image is shown this is one undo step, and undo brings back the image before it with its ROIs
 * and settings; the first image starts the history afresh.
 */
export function enterImage({ state: current }: WorkspaceSnapshot, state: Partial<WorkspaceState>, rois: Roi[]): WorkspaceChange {
  return { state, rois: { list: rois, history: current.imageData === null ? "reset" : "image" } };
}

/**
 * The load operation's change: the prepared image in place with `alongside` changed in the same
 * step, and an empty ROI list. A load that does not keep transforms starts without a pre-crop image,
 * so Reset Crop only ever returns to the uncropped state of the image shown.
 */
export function adoptLoadedImage(
  current: WorkspaceSnapshot,
  prepared: PreparedImage,
  options: LoadOptions,
  alongside: Partial<WorkspaceState> = {},
): WorkspaceChange {
  const loaded = withLoadedImage(current.state, prepared, options);
  const uncropped = options.preserveOriginal ? {} : { preCropImage: null };
  return enterImage(current, { ...loaded, ...uncropped, ...alongside }, []);
}

/** Removes a recent image; removing the active one leaves no entry active. */
export function removeRecentImage({ state }: WorkspaceSnapshot, id: string): WorkspaceChange {
  return {
    state: {
      recentImages: withoutRecentImage(state.recentImages, id),
      activeRecentImageId: state.activeRecentImageId === id ? null : state.activeRecentImageId,
    },
  };
}

export function setPreviewRotation(_: WorkspaceSnapshot, angle: number): WorkspaceChange {
  return { state: { previewRotation: limitTo180(angle) } };
}

export function setRotating(_: WorkspaceSnapshot, rotating: boolean): WorkspaceChange {
  return { state: { rotating } };
}

/** The Crop button: crop mode with no rectangle yet. */
export function startCrop(): WorkspaceChange {
  return { state: { mode: "crop", cropRect: null } };
}

/** Cancelling a crop, or the end of confirming one: back to "select" without a rectangle. */
export function endCrop(): WorkspaceChange {
  return { state: { mode: "select", cropRect: null } };
}

export function setCropRect(_: WorkspaceSnapshot, cropRect: CropRect): WorkspaceChange {
  return { state: { cropRect } };
}

/** Keeps the image as it was before a crop, for Reset Crop. */
export function keepPreCropImage(_: WorkspaceSnapshot, preCropImage: DecodedImage): WorkspaceChange {
  return { state: { preCropImage } };
}

/** A start-up load's result, as its loader applies it to the state. */
export function adoptStartupLoad({ state }: WorkspaceSnapshot, apply: (state: WorkspaceState) => WorkspaceState): WorkspaceChange {
  return { state: apply(state) };
}
