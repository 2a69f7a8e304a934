// The workspace operations that bring images in and transform them: reading a file, the load
// operation, the recent images, rotation and crop.
import type { WorkspaceModel } from "../useWorkspace";
import type { DecodedImage, WorkspaceState } from "../workspaceState";
import { limitTo180, normaliseTo180, normaliseTo360 } from "./angles";
import { prepareImageLoad, withLoadedImage, type LoadOptions } from "./imageLoad";
import { cropImage, decodeImage, rotateImage } from "./imageServices";
import { withoutRecentImage, type RecentImage } from "./recentImages";
import { isTruncatedImage } from "./truncation";

/** A crop needs a rectangle at least this many pixels wide and high. */
export const MIN_CROP_SIDE = 10;

export interface ImageIntake {
  /** Reads a file whole, decodes and loads it; a file that cannot be read or decoded loads nothing. */
  openFile(file: File): Promise<void>;
  /** The load operation; false when the image was not loaded. */
  loadImage(image: DecodedImage, options: LoadOptions): Promise<boolean>;
  reopenRecentImage(entry: RecentImage): Promise<void>;
  removeRecentImage(id: string): void;
  setPreviewRotation(angle: number): void;
  /** Applies an absolute angle, starting from the rotation base. */
  applyRotation(angle: number): Promise<void>;
  startCrop(): void;
  cancelCrop(): void;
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

export function useImageIntake({ state, setState, rois }: WorkspaceModel): ImageIntake {
  const update = (change: Partial<WorkspaceState>) => setState((current) => ({ ...current, ...change }));

  /** The load operation; `alongside` changes the state in the same step as the load. */
  const load = async (image: DecodedImage, options: LoadOptions, alongside: Partial<WorkspaceState> = {}) => {
    const prepared = await prepareImageLoad(image, options, state.config.roi.maxImageDimensionPx);
    if (prepared === null) return false;
    setState((current) => ({ ...withLoadedImage(current, prepared, options), ...alongside }));
    rois.reset([]);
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

  const removeRecentImage = (id: string) =>
    setState((current) => ({
      ...current,
      recentImages: withoutRecentImage(current.recentImages, id),
      activeRecentImageId: current.activeRecentImageId === id ? null : current.activeRecentImageId,
    }));

  const reopenRecentImage = async (entry: RecentImage) => {
    if (entry.id === state.activeRecentImageId) return;
    let loaded = false;
    try {
      loaded = await load(await decodeImage(entry.dataUrl), { name: entry.name, historyId: entry.id });
    } catch {
      // Treated as not loaded below.
    }
    if (!loaded) removeRecentImage(entry.id);
  };

  const applyRotation = async (angle: number) => {
    const turn = normaliseTo360(angle);
    const base = state.rotationBaseImage;
    if (base === null || turn === state.appliedRotation) return;
    update({ rotating: true });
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
      update({ rotating: false });
    }
  };

  const confirmCrop = async () => {
    const { imageData: image, cropRect: rect } = state;
    if (image === null || rect === null || rect.w < MIN_CROP_SIDE || rect.h < MIN_CROP_SIDE) return;
    update({ preCropImage: image });
    try {
      await load(await cropImage(image, rect), { skipHistory: true });
    } catch (error) {
      console.error("Crop failed:", error);
    }
    update({ cropRect: null, mode: "select" });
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
    removeRecentImage,
    setPreviewRotation: (angle) => update({ previewRotation: limitTo180(angle) }),
    applyRotation,
    startCrop: () => update({ mode: "crop", cropRect: null }),
    cancelCrop: () => update({ mode: "select", cropRect: null }),
    confirmCrop,
    resetCrop,
  };
}
