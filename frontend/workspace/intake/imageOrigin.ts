// Where a working image comes from: the original file as it was read, and the image actions applied
// to it since, in order. Replaying the actions on the file gives the working image again.
import type { CropRect } from "../workspaceState";

/** One image action: a rotation (degrees, clockwise) or a crop rectangle in the pixels it cut. */
export type GeometryStep = { rotate: number } | { crop: CropRect };

export interface ImageOrigin {
  /** The file's name and its whole content as a data URL. */
  source: { name: string; dataUrl: string };
  /** The actions that made the image from the loaded (and fitted) file. */
  geometry: GeometryStep[];
}

/** The origin of the working image: that of the rotation base, turned by the applied angle. */
export function workingImageOrigin(rotationBase: ImageOrigin, appliedRotation: number): ImageOrigin {
  if (appliedRotation === 0) return rotationBase;
  return { ...rotationBase, geometry: [...rotationBase.geometry, { rotate: appliedRotation }] };
}
