import { describe, expect, it } from "vitest";
import { createInitialWorkspaceState, type DecodedImage, type WorkspaceState } from "../workspaceState";
import { withLoadedImage, type PreparedImage } from "./imageLoad";
import type { RecentImage } from "./recentImages";

const image = (name: string) => ({ src: name }) as DecodedImage;

function prepared(name: string, entry = true): PreparedImage {
  return {
    image: image(name),
    pixels: { rgba: new Uint8ClampedArray(24), width: 3, height: 2 },
    grayImage: { gray: new Uint8Array(6), width: 3, height: 2 },
    newEntry: entry ? { id: `img_${name}`, dataUrl: `data:${name}`, thumbUrl: "data:thumb", loadedAt: 7 } : null,
  };
}

/** A workspace in the middle of work: transforms, tool state and one recent image. */
function busyState(): WorkspaceState {
  const earlier: RecentImage = { id: "img_old", name: "old.png", dataUrl: "data:old", thumbUrl: "", width: 1, height: 1, loadedAt: 1 };
  return {
    ...createInitialWorkspaceState([]),
    imageData: image("old"),
    selectedRoiId: 4,
    mode: "crop",
    cropRect: { x: 1, y: 2, w: 3, h: 4 },
    preCropImage: image("before-crop"),
    gridConfig: { rows: 3, cols: 4, originX: 10, originY: 10, endX: 90, endY: 50 },
    guideLines: { h1: 1, h2: 2, v1: 3, v2: 4 },
    rotationBaseImage: image("base"),
    appliedRotation: 90,
    previewRotation: 90,
    viewZoom: 2,
    recentImages: [earlier],
    activeRecentImageId: "img_old",
  };
}

const transforms = (state: WorkspaceState) => ({
  gridConfig: state.gridConfig,
  guideLines: state.guideLines,
  rotationBaseImage: state.rotationBaseImage,
  appliedRotation: state.appliedRotation,
  previewRotation: state.previewRotation,
});

describe("putting a loaded image in place", () => {
  it("a file: new working image and raster, polarity left to the engine; transforms reset; a new entry first and active", () => {
    const before = busyState();
    const next = withLoadedImage(before, prepared("blot"), { name: "blot.png" });
    expect(next.imageData).toEqual(image("blot"));
    expect([next.grayImage?.width, next.polarityDecidedBy]).toEqual([3, "nobody"]);
    expect(transforms(next)).toEqual({
      gridConfig: { rows: 3, cols: 4, originX: null, originY: null, endX: null, endY: null },
      guideLines: null,
      rotationBaseImage: image("blot"),
      appliedRotation: 0,
      previewRotation: 0,
    });
    expect(next.recentImages.map(({ id, name, width, height }) => ({ id, name, width, height }))).toEqual([
      { id: "img_blot", name: "blot.png", width: 3, height: 2 },
      { id: "img_old", name: "old.png", width: 1, height: 1 },
    ]);
    expect(next.activeRecentImageId).toBe("img_blot");
    // Untouched by any load.
    const untouched = ({ selectedRoiId, mode, cropRect, preCropImage, viewZoom }: WorkspaceState) => ({ selectedRoiId, mode, cropRect, preCropImage, viewZoom });
    expect(untouched(next)).toEqual(untouched(before));
  });

  it("names an entry without a name after the entries before it", () => {
    const next = withLoadedImage(busyState(), prepared("x"), {});
    expect(next.recentImages[0]?.name).toBe("image-2");
  });

  it("a rotation keeps the transforms and the recent images", () => {
    const before = busyState();
    const next = withLoadedImage(before, prepared("turned", false), { skipHistory: true, preserveOriginal: true });
    expect(next.imageData).toEqual(image("turned"));
    expect(transforms(next)).toEqual(transforms(before));
    expect([next.recentImages, next.activeRecentImageId]).toEqual([before.recentImages, "img_old"]);
  });

  it("a crop resets the transforms and leaves the recent images alone", () => {
    const before = busyState();
    const next = withLoadedImage(before, prepared("cropped", false), { skipHistory: true });
    expect(transforms(next).rotationBaseImage).toEqual(image("cropped"));
    expect(next.appliedRotation).toBe(0);
    expect([next.recentImages, next.activeRecentImageId]).toEqual([before.recentImages, "img_old"]);
  });

  it("re-opening an entry makes it active without adding or reordering", () => {
    const before = { ...busyState(), activeRecentImageId: null };
    const next = withLoadedImage(before, prepared("old", false), { name: "old.png", historyId: "img_old" });
    expect([next.recentImages, next.activeRecentImageId]).toEqual([before.recentImages, "img_old"]);
    expect(next.appliedRotation).toBe(0);
  });
});
