import { describe, expect, it } from "vitest";
import type { Roi } from "../../model/roi";
import type { PreparedImage } from "../intake/imageLoad";
import { roiAt, workspaceStore, workspaceWith } from "../workspace.fixture";
import { createInitialWorkspaceState, type DecodedImage, type WorkspaceState } from "../workspaceState";
import type { AnalysisEngine } from "../../engine-adapter/AnalysisEngine";
import type { LoadOptions } from "../intake/imageLoad";
import type { HistoryIntent, WorkspaceChange, WorkspaceSnapshot, WorkspaceStore } from "../workspaceStore";
import { adoptLoadedImage, setPreviewRotation } from "./intakeActions";
import { adoptDetection, generateGrid, loadTemplate, setGridEnd, setGridOrigin, toggleGridPoints, typeGridCount } from "./placementActions";
import { applyRoiSizeToAll, clearRois, commitRois, previewRois, setRoiSize } from "./roiActions";
import { automaticRollingBallRadiusOn, setSensitivity, toggleMode, togglePolarity, typeRollingBallRadius } from "./settingsActions";

const ROIS: Roi[] = [roiAt(1, 40, 40, 10), roiAt(3, 90, 40, 14)];
/** A decoded image of `width` × `height` with its pixels and grey raster, ready to load. */
function preparedImage(width: number, height: number): PreparedImage {
  return {
    image: { naturalWidth: width, naturalHeight: height, src: `image-${width}x${height}` } as DecodedImage,
    pixels: { rgba: new Uint8ClampedArray(width * height * 4), width, height },
    grayImage: { gray: new Uint8Array(width * height), width, height },
    newEntry: null,
  };
}
const prepared = preparedImage(300, 200);
const { image } = prepared;
const moved = (list: readonly Roi[]) => list.map((roi) => ({ ...roi, cx: roi.cx + 5 }));

describe("how each change of the ROI list enters the edit history", () => {
  const current = (selectedRoiId: number | null = null): WorkspaceSnapshot => ({
    state: { ...workspaceWith(ROIS).state, selectedRoiId, imageData: image, gridConfig: { rows: 2, cols: 2, originX: 50, originY: 50, endX: 150, endY: 100 } },
    rois: ROIS,
    canUndo: false,
    canRedo: false,
    settled: true,
  });
  it.each<[string, WorkspaceChange, HistoryIntent]>([
    ["a drag in progress", previewRois(current(), moved(ROIS)), "transient"],
    ["a finished canvas edit", commitRois(current(), moved(ROIS)), "commit"],
    ["the ROI-size slider with an ROI selected", setRoiSize(current(3), 20), "commit"],
    ["Apply All", applyRoiSizeToAll(current()), "commit"],
    ["Reset", clearRois(), "reset"],
    ["auto-detection", adoptDetection(current(), { rois: [roiAt(1, 5, 5)], radius: 12, polarity: { polarity: "light-on-dark", weak: false } }), "reset"],
    ["loading a template", loadTemplate(current(), { name: "t", rois: ROIS, defaultRadius: 9, createdAt: 1 }), "reset"],
    ["grid generation", generateGrid(current()), "reset"],
    ["an image load while an image is shown", adoptLoadedImage(current(), prepared, { skipHistory: true }), "image"],
    ["the first image load", adoptLoadedImage({ ...current(), state: createInitialWorkspaceState([]) }, prepared, { name: "a.png" }), "reset"],
  ])("%s", (_, change, history) => {
    expect(change.rois?.history).toBe(history);
  });

  it("leaves the list alone for the ROI-size slider without a selection: the default radius takes the size", () => {
    expect(setRoiSize(current(7), 33)).toEqual({ state: { defaultRadius: 33 } });
  });
});

describe("the workspace store", () => {
  it("records a drag as one undo step that puts the ROI back where it was at the press", () => {
    const store = workspaceStore(ROIS);
    const before = store.snapshot().rois;
    store.dispatch(previewRois, moved(before));
    store.dispatch(previewRois, moved(moved(before)));
    store.dispatch(commitRois, store.snapshot().rois);
    store.undo();
    expect(store.snapshot().rois).toBe(before);
    expect(store.snapshot().canRedo).toBe(true);
  });

  it("computes each change from the latest state, drawn or not", () => {
    const store = workspaceStore();
    store.dispatch(toggleMode, "add");
    store.dispatch(toggleMode, "add");
    expect(store.snapshot().state.mode).toBe("select");
    store.dispatch(toggleGridPoints);
    store.dispatch(setGridOrigin, 10, 20);
    store.dispatch(setGridEnd, 110, 80);
    expect(store.snapshot().state.gridConfig).toMatchObject({ originX: 10, originY: 20, endX: 110, endY: 80 });
  });

  it("keeps the same snapshot when a change changes nothing, so views are not drawn for it", () => {
    const store = workspaceStore(ROIS);
    const before = store.snapshot();
    store.dispatch(typeRollingBallRadius, "abc");
    expect(store.snapshot()).toBe(before);
  });
});

describe("what Generate Grid left out", () => {
  it("is kept after generating until the grid or the image changes", () => {
    // 300 × 200 with margin 0.05: the band reaches x = 15 from the left, so the column at x = 10 is left out.
    const generated = () => {
      const store = workspaceStore([], { imageData: image, gridConfig: { rows: 2, cols: 3, originX: 10, originY: 50, endX: 280, endY: 150 } });
      store.dispatch(generateGrid);
      return store;
    };
    const skipped = (store: ReturnType<typeof workspaceStore>) => store.snapshot().state.gridSkipped;
    expect(skipped(generated())).toEqual({ nodes: 6, marginBand: 2, outsideImage: 0 });
    expect(generated().snapshot().rois).toHaveLength(4);

    const changes: Array<[string, (store: WorkspaceStore) => void]> = [
      ["rows typed", (store) => store.dispatch(typeGridCount, "rows", "3")],
      ["Set 2 Points", (store) => store.dispatch(toggleGridPoints)],
      ["a new origin", (store) => store.dispatch(setGridOrigin, 20, 50)],
      ["a new end", (store) => store.dispatch(setGridEnd, 280, 150)],
      ["an image load", (store) => store.dispatch(adoptLoadedImage, prepared, { skipHistory: true })],
    ];
    for (const [name, change] of changes) {
      const store = generated();
      change(store);
      expect(skipped(store), name).toBeNull();
    }
    const store = generated();
    store.dispatch(toggleMode, "add");
    expect(skipped(store)).not.toBeNull();
  });
});

describe("the rolling-ball radius in effect", () => {
  it("follows the ROIs while automatic, keeps a typed radius, and follows again after Auto 3×", () => {
    const store = workspaceStore(ROIS);
    const effective = () => workspaceWith(store.snapshot().rois, store.snapshot().state).rollingBallRadius;
    expect(effective()).toBe(42);
    store.dispatch(commitRois, [roiAt(1, 40, 40, 20)]);
    expect(effective()).toBe(60);
    store.dispatch(typeRollingBallRadius, "33");
    store.dispatch(commitRois, [roiAt(1, 40, 40, 50)]);
    expect(effective()).toBe(33);
    store.dispatch(automaticRollingBallRadiusOn);
    expect(effective()).toBe(150);
  });
});

describe("steps that bring in another image", () => {
  /** A store showing a 300 × 200 image with two ROIs drawn on it. */
  function storeWithImage(): WorkspaceStore {
    const store = workspaceStore();
    store.dispatch(adoptLoadedImage, prepared, { name: "first.png" });
    store.dispatch(commitRois, ROIS);
    return store;
  }
  const shown = (store: WorkspaceStore) => {
    const { state, rois, canUndo, canRedo } = store.snapshot();
    return { image: state.imageData, pixels: state.pixels, gray: state.grayImage, rois, canUndo, canRedo };
  };

  it.each<[string, LoadOptions, Partial<WorkspaceState>]>([
    ["Replace Image", { name: "second.png" }, {}],
    ["a recent image", { name: "second.png", historyId: "img_1_abcdef" }, {}],
    ["a rotation", { skipHistory: true, preserveOriginal: true }, { appliedRotation: 90, previewRotation: 90 }],
    ["a crop", { skipHistory: true }, { preCropImage: image }],
  ])("%s is one undo step: undo brings back the image, its pixels and its ROIs, redo goes forward again", (_, options, alongside) => {
    const store = storeWithImage();
    const before = shown(store);
    const next = preparedImage(120, 80);
    store.dispatch(adoptLoadedImage, next, options, alongside);
    const after = shown(store);
    expect(after).toMatchObject({ image: next.image, rois: [], canUndo: true, canRedo: false });

    store.undo();
    // The very objects come back: no pixel is copied.
    expect(shown(store)).toEqual({ ...before, canRedo: true });
    expect(store.snapshot().state.pixels).toBe(before.pixels);
    expect(store.snapshot().state).toMatchObject({ appliedRotation: 0, previewRotation: 0, preCropImage: null, activeRecentImageId: null });
    store.undo();
    expect(shown(store)).toMatchObject({ image: before.image, rois: [], canUndo: false });

    store.redo();
    store.redo();
    expect(shown(store)).toEqual({ ...after, canUndo: true, canRedo: false });
    expect(store.snapshot().state).toMatchObject(alongside);
  });

  it("brings back the settings as they stood when the image was left, and leaves them alone for ROI edits", () => {
    const store = storeWithImage();
    store.dispatch(togglePolarity);
    store.dispatch(setSensitivity, 0.5);
    store.dispatch(setGridOrigin, 10, 20);
    const first = store.snapshot().state;
    store.dispatch(adoptLoadedImage, preparedImage(120, 80), { name: "second.png" });
    expect(store.snapshot().state.gridConfig.originX).toBeNull();
    store.dispatch(setSensitivity, 0.8);
    store.dispatch(togglePolarity);
    store.dispatch(toggleMode, "add");

    store.undo();
    const back = store.snapshot().state;
    expect([back.polarity, back.polarityDecidedBy, back.sensitivity, back.gridConfig]).toEqual([
      first.polarity,
      "user",
      0.5,
      first.gridConfig,
    ]);
    // The mode is the session's, not the image's.
    expect(back.mode).toBe("add");

    store.redo();
    expect(store.snapshot().state.sensitivity).toBe(0.8);
    store.undo();
    store.dispatch(setSensitivity, 0.6);
    store.undo();
    expect(store.snapshot().rois).toEqual([]);
    expect(store.snapshot().state.sensitivity).toBe(0.6);
  });

  it("undoes an ROI edit without touching the image or its preview angle, then the rotation before it", () => {
    const store = storeWithImage();
    store.dispatch(adoptLoadedImage, preparedImage(201, 301), { skipHistory: true, preserveOriginal: true }, { appliedRotation: 90, previewRotation: 90 });
    store.dispatch(setPreviewRotation, 45);
    store.dispatch(previewRois, [roiAt(1, 5, 5)]);
    store.dispatch(commitRois, [roiAt(1, 6, 6)]);
    store.undo();
    expect(store.snapshot().state.previewRotation).toBe(45);
    store.undo();
    expect(store.snapshot().state).toMatchObject({ appliedRotation: 0, previewRotation: 0, imageData: image });
    expect(store.snapshot().rois).toBe(ROIS);
  });

  it("keeps at most 30 steps, image steps among them", () => {
    const store = storeWithImage();
    for (let step = 1; step <= 31; step++) store.dispatch(adoptLoadedImage, preparedImage(100 + step, 50), { name: `${step}.png` });
    let undone = 0;
    while (store.snapshot().canUndo) {
      store.undo();
      undone++;
    }
    expect(undone).toBe(30);
    expect(store.snapshot().state.imageData?.naturalWidth).toBe(101);
  });

  it("offers Reset Crop only for the image shown: a replaced image has none, undo brings the cropped one back with it", () => {
    const store = storeWithImage();
    const cropped = preparedImage(150, 100);
    store.dispatch(adoptLoadedImage, cropped, { skipHistory: true }, { preCropImage: image });
    store.dispatch(commitRois, [roiAt(1, 50, 50)]);
    store.dispatch(adoptLoadedImage, preparedImage(400, 300), { name: "second.png" });
    expect(store.snapshot().state.preCropImage).toBeNull();

    store.undo();
    expect(store.snapshot().state).toMatchObject({ imageData: cropped.image, preCropImage: image });
    expect(store.snapshot().rois).toEqual([roiAt(1, 50, 50)]);
    // Reset Crop loads the uncropped image, which forgets the pre-crop image; undo returns to the crop.
    store.dispatch(adoptLoadedImage, { ...prepared }, { skipHistory: true }, { preCropImage: null });
    expect(store.snapshot().state).toMatchObject({ imageData: image, preCropImage: null });
    store.undo();
    expect(store.snapshot().state).toMatchObject({ imageData: cropped.image, preCropImage: image });
  });

  it("decides a polarity nobody could decide while the image was shown, when it comes back", () => {
    const store = storeWithImage();
    expect(store.snapshot().state.polarityDecidedBy).toBe("nobody");
    store.dispatch(adoptLoadedImage, preparedImage(120, 80), { name: "second.png" });
    const verdicts: number[] = [];
    const engine = { membranePolarity: () => (verdicts.push(1), { polarity: "light-on-dark", weak: false }) } as unknown as AnalysisEngine;
    store.dispatch(() => ({ state: { engine } }));
    store.undo();
    expect(store.snapshot().state).toMatchObject({ polarity: "light-on-dark", polarityDecidedBy: "membrane", engine });
    expect(verdicts).toHaveLength(1);
  });
});
