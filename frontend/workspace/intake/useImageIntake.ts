// The intake operations that decode and re-encode images: reading a file, the load operation,
// re-opening a recent image, rotation and crop. Their changes are the intake actions.
import { useEffect, useMemo, useState } from "react";
import { adoptLoadedImage, endCrop, keepPreCropImage, removeRecentImage, setRotating } from "../actions/intakeActions";
import type { WorkspaceModel } from "../useWorkspace";
import type { DecodedImage, WorkspaceState } from "../workspaceState";
import { normaliseTo180, normaliseTo360 } from "./angles";
import { checkDroppedFile } from "./fileCheck";
import { refusalOf, type LoadRefusal } from "./imageRefusal";
import { makesNewEntry, prepareImageLoad, type LoadOptions } from "./imageLoad";
import { workingImageOrigin } from "./imageOrigin";
import { dataUrlBlob } from "./dataUrls";
import { cropImage, imageOfChosenFile, imageOfFile, imageWorker, rotateImage } from "./imageServices";
import { prepareDisplayCopy } from "../canvas/displayCopy";
import type { RecentImage } from "./recentImages";
import { whileUserWaits } from "../../ui/userWaits";

/** A crop needs a rectangle at least this many pixels wide and high. */
export const MIN_CROP_SIDE = 10;

export interface ImageIntake {
  /**
   * Checks a file (size and type, then its content), reads it whole, decodes and loads it. A file that
   * loads nothing leaves the workspace as it was and sets `refusal` to the reason.
   */
  openFile(file: File): Promise<void>;
  /** Re-opens a recent image; an entry that no longer opens is removed, with its reason in `refusal`. */
  reopenRecentImage(entry: RecentImage): Promise<void>;
  /** Applies an absolute angle, starting from the rotation base. */
  applyRotation(angle: number): Promise<void>;
  confirmCrop(): Promise<void>;
  resetCrop(): Promise<void>;
  /** Why the last file or recent image chosen loaded nothing; null once one loads or passes the checks. */
  refusal: LoadRefusal | null;
}

/**
 * The intake in a view: `refusal` kept as the view's state; the image worker starts with the view. The
 * same object until the state or the refusal changes.
 */
export function useImageIntake({ state, dispatch }: Pick<WorkspaceModel, "state" | "dispatch">): ImageIntake {
  const [refusal, setRefusal] = useState<LoadRefusal | null>(null);
  useEffect(() => void imageWorker(), []);
  return useMemo(() => ({ ...imageIntake({ state, dispatch }, setRefusal), refusal }), [state, dispatch, refusal]);
}

/**
 * The intake operations on the workspace as it stands, outside any view too (an analysis file's
 * replay); `setRefusal` hears why a file or recent image loaded nothing, and null once one passes.
 */
export function imageIntake(
  { state, dispatch }: Pick<WorkspaceModel, "state" | "dispatch">,
  setRefusal: (refusal: LoadRefusal | null) => void,
): Omit<ImageIntake, "refusal"> {
  const maxSide = state.config.roi.maxImageDimensionPx;

  /**
   * The load operation; `alongside` changes the state in the same step as the load. The image's display
   * copy is made first, so that the canvas shows the image drawn.
   */
  const load = async (image: DecodedImage, options: LoadOptions, alongside: Partial<WorkspaceState> = {}) => {
    await prepareDisplayCopy(image);
    dispatch(adoptLoadedImage, prepareImageLoad(image, options), options, alongside);
  };

  /** Loads the image `made` makes; the reason when nothing was loaded, else null. */
  const loadMade = async (made: Promise<DecodedImage | null>, options: LoadOptions): Promise<LoadRefusal | null> => {
    try {
      const image = await made;
      if (image === null) return "dimensionsTooLarge";
      await load(image, options);
      return null;
    } catch (error) {
      return refusalOf(error);
    }
  };

  const openFile = async (file: File) => {
    const refused = checkDroppedFile(file);
    setRefusal(refused);
    if (refused !== null) return;
    const options = { name: file.name };
    setRefusal(await loadMade(imageOfChosenFile(file, maxSide, makesNewEntry(options)), options));
  };

  const reopenRecentImage = async (entry: RecentImage) => {
    if (entry.id === state.activeRecentImageId) return;
    const bytes = new Uint8Array(await (dataUrlBlob(entry.dataUrl) ?? new Blob()).arrayBuffer());
    const options = { name: entry.name, historyId: entry.id };
    const refused = await loadMade(imageOfFile(bytes, entry.dataUrl, maxSide, makesNewEntry(options)), options);
    setRefusal(refused);
    if (refused !== null) dispatch(removeRecentImage, entry.id);
  };

  const applyRotation = async (angle: number) => {
    const turn = normaliseTo360(angle);
    const base = state.rotationBaseImage;
    if (base === null || turn === state.appliedRotation) return;
    dispatch(setRotating, true);
    try {
      const rotated = turn === 0 ? base : await rotateImage(base, turn, maxSide, "#ffffff");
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
    const { rotationBaseOrigin: base, appliedRotation } = state;
    const origin = base === null ? null : workingImageOrigin(base, appliedRotation);
    try {
      // The uncropped image is kept in the same step as the crop, so undo leaves no Reset Crop behind.
      await load(
        await cropImage(image, rect, maxSide),
        { skipHistory: true },
        {
          preCropImage: image,
          preCropOrigin: origin,
          rotationBaseOrigin: origin && { ...origin, geometry: [...origin.geometry, { crop: { ...rect } }] },
        },
      );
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
      await load(before, { skipHistory: true }, { preCropImage: null, rotationBaseOrigin: state.preCropOrigin, preCropOrigin: null });
    } catch {
      // The uncropped image stays on offer.
    }
  };

  const waitedOn =
    <Args extends unknown[]>(operation: (...args: Args) => Promise<void>) =>
    (...args: Args) =>
      whileUserWaits(() => operation(...args));

  return {
    openFile: waitedOn(openFile),
    reopenRecentImage: waitedOn(reopenRecentImage),
    applyRotation: waitedOn(applyRotation),
    confirmCrop: waitedOn(confirmCrop),
    resetCrop: waitedOn(resetCrop),
  };
}
