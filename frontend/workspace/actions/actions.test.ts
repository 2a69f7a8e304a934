import { describe, expect, it } from "vitest";
import type { Roi } from "../../model/roi";
import type { PreparedImage } from "../intake/imageLoad";
import { roiAt, workspaceStore, workspaceWith } from "../workspace.fixture";
import type { DecodedImage } from "../workspaceState";
import type { HistoryIntent, WorkspaceChange, WorkspaceSnapshot, WorkspaceStore } from "../workspaceStore";
import { adoptLoadedImage } from "./intakeActions";
import { adoptDetection, generateGrid, loadTemplate, setGridEnd, setGridOrigin, toggleGridPoints, typeGridCount } from "./placementActions";
import { applyRoiSizeToAll, clearRois, commitRois, previewRois, setRoiSize } from "./roiActions";
import { automaticRollingBallRadiusOn, toggleMode, typeRollingBallRadius } from "./settingsActions";

const ROIS: Roi[] = [roiAt(1, 40, 40, 10), roiAt(3, 90, 40, 14)];
const image = { naturalWidth: 300, naturalHeight: 200, src: "image" } as DecodedImage;
const prepared: PreparedImage = {
  image,
  pixels: { rgba: new Uint8ClampedArray(300 * 200 * 4), width: 300, height: 200 },
  grayImage: { gray: new Uint8Array(300 * 200), width: 300, height: 200 },
  newEntry: null,
};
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
    ["an image load", adoptLoadedImage(current(), prepared, { skipHistory: true }), "reset"],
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
