// The intake operations that decode and re-encode images: reading a file, the load operation,
// re-opening a recent image, rotation and crop. Their changes are the intake actions.
import { adoptLoadedImage, endCrop, keepPreCropImage, removeRecentImage, setRotating } from "../actions/intakeActions";
import type { WorkspaceModel } from "../useWorkspace";
import type { DecodedImage, WorkspaceState } from "../workspaceState";
import { normaliseTo180, normaliseTo360 } from "./angles";
import { prepareImageLoad, type LoadOptions } from "./imageLoad";
import { cropImage, decodeImage, rotateImage } from "./imageServices";
import type { RecentImage } from "./recentImages";
import { isTruncatedImage } from "./truncation";

/** A crop needs a rectangle at least this many pixels wide and high. */
export const MIN_CROP_SIDE = 10;

export interface ImageIntake {
  /** Reads a file whole, decodes and loads it; a file that cannot be read or decoded loads nothing. */
  openFile(file: File): Promise<void>;
  /** The load operation; false when the image was not loaded. */
  loadImage(image: DecodedImage, options: LoadOptions): Promise<boolean>;
  /** Re-opens a recent image; an entry that no longer opens is removed. */
  reopenRecentImage(entry: RecentImage): Promise<void>;
  /** Applies an absolute angle, starting from the rotation base. */
  applyRotation(angle: number): Promise<void>;
  confirmCrop(): Promise<void>;
  resetCrop(): Promise<void>;
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export function useImageIntake({ state, dispatch }: WorkspaceModel): ImageIntake {
  /** The load operation; `alongside` changes the state in the same step as the load. */
  const load = async (image: DecodedImage, options: LoadOptions, alongside: Partial<WorkspaceState> = {}) => {
    const prepared = await prepareImageLoad(image, options, state.config.roi.maxImageDimensionPx);
    if (prepared === null) return false;
    dispatch(adoptLoadedImage, prepared, options, alongside);
    return true;
  };

  const openFile = async (file: File) => {
    try {
      if (isTruncatedImage(new Uint8Array(await file.arrayBuffer()))) return;
      const dataUrl = await readAsDataUrl(file);
      await load(await decodeImage(dataUrl), { name: file.name, sourceDataUrl: dataUrl });
    } catch {
      // A file that cannot be read or decoded loads nothing, silently.
    }
  };

  const reopenRecentImage = async (entry: RecentImage) => {
    if (entry.id === state.activeRecentImageId) return;
    let loaded = false;
    try {
      loaded = await load(await decodeImage(entry.dataUrl), { name: entry.name, historyId: entry.id });
    } catch {
      // Treated as not loaded below.
    }
    if (!loaded) dispatch(removeRecentImage, entry.id);
  };

  const applyRotation = async (angle: number) => {
    const turn = normaliseTo360(angle);
    const base = state.rotationBaseImage;
    if (base === null || turn === state.appliedRotation) return;
    dispatch(setRotating, true);
    try {
      const rotated = turn === 0 ? base : await rotateImage(base, turn, "#ffffff");
      await load(
        rotated,
        { skipHistory: true, preserveOriginal: true },
        { appliedRotation: turn, previewRotation: normaliseTo180(turn) },
      );
    } catch {
      // The image, the ROIs and the angles stay as they were.
    } finally {
      dispatch(setRotating, false);
    }
  };

  const confirmCrop = async () => {
    const { imageData: image, cropRect: rect } = state;
    if (image === null || rect === null || rect.w < MIN_CROP_SIDE || rect.h < MIN_CROP_SIDE) return;
    try {
      // The uncropped image is kept in the same step as the crop, so undo leaves no Reset Crop behind.
      await load(await cropImage(image, rect), { skipHistory: true }, { preCropImage: image });
    } catch (error) {
      console.error("Crop failed:", error);
      dispatch(keepPreCropImage, image);
    }
    dispatch(endCrop);
  };

  const resetCrop = async () => {
    const before = state.preCropImage;
    if (before === null) return;
    try {
      await load(before, { skipHistory: true }, { preCropImage: null });
    } catch {
      // The uncropped image stays on offer.
    }
  };

  return {
    openFile,
    loadImage: (image, options) => load(image, options),
    reopenRecentImage,
    applyRotation,
    confirmCrop,
    resetCrop,
  };
}
