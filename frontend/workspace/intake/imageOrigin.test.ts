import { describe, expect, it } from "vitest";
import { adoptLoadedImage, keepPreCropImage } from "../actions/intakeActions";
import { workspaceStore } from "../workspace.fixture";
import type { DecodedImage } from "../workspaceState";
import type { PreparedImage } from "./imageLoad";
import { workingImageOrigin, type ImageOrigin } from "./imageOrigin";

const image = { naturalWidth: 30, naturalHeight: 20, src: "working" } as DecodedImage;
const prepared = (newEntry: PreparedImage["newEntry"]): PreparedImage => ({
  image,
  pixels: { rgba: new Uint8ClampedArray(30 * 20 * 4), width: 30, height: 20 },
  grayImage: { gray: new Uint8Array(30 * 20), width: 30, height: 20 },
  newEntry,
});
const FILE = { id: "img_1_abcdef", dataUrl: "data:image/png;base64,AAAA", thumbUrl: "data:,", loadedAt: 1 };

describe("where the working image comes from", () => {
  it("is the file as read after a file load, and the recent entry's file after re-opening it", () => {
    const store = workspaceStore();
    store.dispatch(adoptLoadedImage, prepared(FILE), { name: "blot.png" });
    const fromFile: ImageOrigin = { source: { name: "blot.png", dataUrl: FILE.dataUrl }, geometry: [] };
    expect(store.snapshot().state.rotationBaseOrigin).toEqual(fromFile);

    store.dispatch(adoptLoadedImage, prepared({ ...FILE, id: "img_2_ghijkl", dataUrl: "data:image/png;base64,BBBB" }), { name: "other.png" });
    store.dispatch(adoptLoadedImage, prepared(null), { name: "blot.png", historyId: FILE.id });
    expect(store.snapshot().state.rotationBaseOrigin).toEqual(fromFile);
  });

  it("keeps the rotation base's origin through a rotation, and the working image's for Reset Crop", () => {
    const store = workspaceStore();
    store.dispatch(adoptLoadedImage, prepared(FILE), { name: "blot.png" });
    const base = store.snapshot().state.rotationBaseOrigin!;
    store.dispatch(adoptLoadedImage, prepared(null), { skipHistory: true, preserveOriginal: true }, { appliedRotation: 90 });
    expect(store.snapshot().state.rotationBaseOrigin).toBe(base);
    store.dispatch(keepPreCropImage, image);
    expect(store.snapshot().state.preCropOrigin).toEqual({ ...base, geometry: [{ rotate: 90 }] });
  });

  it("adds the applied rotation as the last action only when there is one", () => {
    const base: ImageOrigin = { source: { name: "a.png", dataUrl: "data:," }, geometry: [{ crop: { x: 1, y: 2, w: 30, h: 40 } }] };
    expect(workingImageOrigin(base, 0)).toBe(base);
    expect(workingImageOrigin(base, 270).geometry).toEqual([{ crop: { x: 1, y: 2, w: 30, h: 40 } }, { rotate: 270 }]);
  });
});
