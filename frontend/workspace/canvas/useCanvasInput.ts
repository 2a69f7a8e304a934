// Turns presses, movements, releases, double-clicks, wheel steps and keys on the overlay into
// workspace operations according to the mode. Movements during a drag are applied at most once per
// display frame: the latest position wins.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type RefObject } from "react";
import type { Roi } from "../../model/roi";
import { radiusAfterWheel, toggledType, withAddedRoi, withoutRoi, withRoiChanged } from "../roiEdits";
import type { CropRect, GridConfig, GuideLines, WorkspaceMode } from "../workspaceState";
import {
  gridPointFrom,
  guideLineAt,
  plainImagePoint,
  previewCorrectedPoint,
  roiAt,
  type DisplaySize,
  type GuideKey,
  type Point,
} from "./canvasGeometry";

/** What the canvas reads from the workspace and reports back to it. */
export interface CanvasInputs {
  rois: readonly Roi[];
  mode: WorkspaceMode;
  selectedRoiId: number | null;
  defaultRadius: number;
  gridConfig: GridConfig;
  guideLines: GuideLines | null;
  previewRotationDeg: number;
  /** A list to show while an ROI is dragged, not yet an edit. */
  onRoisPreview(list: Roi[]): void;
  /** A finished edit of the list: an ROI added, deleted, moved, nudged, resized or retyped. */
  onRoisCommit(list: Roi[]): void;
  onSelectRoi(id: number | null): void;
  onGridOriginSet(x: number, y: number): void;
  onGridEndSet(x: number, y: number): void;
  onGuideLinesChange(lines: GuideLines): void;
  onCropRectChange(rect: CropRect): void;
}

type Drag =
  | { kind: "roi"; roiId: number; offsetX: number; offsetY: number; listAtPress: readonly Roi[]; shown: Roi[] }
  | { kind: "guide"; key: GuideKey }
  | { kind: "crop"; startX: number; startY: number };

export interface CanvasView {
  scale: number;
  display: DisplaySize;
}

const ARROW_STEPS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

export function useCanvasInput(inputs: CanvasInputs, view: CanvasView, overlay: RefObject<HTMLCanvasElement | null>) {
  // Handlers read the latest inputs and view, whatever render they were created in.
  const latest = useRef({ inputs, view });
  latest.current = { inputs, view };
  const drag = useRef<Drag | null>(null);
  const pendingFrame = useRef<{ id: number; viewPoint: Point } | null>(null);
  const [dragKind, setDragKind] = useState<{ kind: Drag["kind"]; guide: GuideKey | null } | null>(null);

  // Offsets from the overlay's corner keep the pointer's sub-pixel position, which client coordinates round off.
  const viewPoint = (event: MouseEvent): Point => ({ x: event.nativeEvent.offsetX, y: event.nativeEvent.offsetY });
  const imagePoints = (at: Point) => {
    const { scale, display } = latest.current.view;
    const plain = plainImagePoint(at, scale);
    return { plain, corrected: previewCorrectedPoint(plain, latest.current.inputs.previewRotationDeg, display, scale) };
  };

  const startDrag = (next: Drag) => {
    drag.current = next;
    setDragKind({ kind: next.kind, guide: next.kind === "guide" ? next.key : null });
  };

  const applyMovement = (at: Point) => {
    const current = drag.current;
    const { inputs: now } = latest.current;
    const { plain, corrected } = imagePoints(at);
    if (current === null) return;
    if (current.kind === "guide") {
      if (now.guideLines === null) return;
      const value = current.key.startsWith("h") ? plain.y : plain.x;
      now.onGuideLinesChange({ ...now.guideLines, [current.key]: value });
    } else if (current.kind === "crop") {
      now.onCropRectChange({
        x: Math.min(current.startX, corrected.x),
        y: Math.min(current.startY, corrected.y),
        w: Math.abs(corrected.x - current.startX),
        h: Math.abs(corrected.y - current.startY),
      });
    } else {
      current.shown = withRoiChanged(current.listAtPress, current.roiId, () => ({
        cx: corrected.x - current.offsetX,
        cy: corrected.y - current.offsetY,
      }));
      now.onRoisPreview(current.shown);
    }
  };

  /** Drops a scheduled movement, first applying it when `apply` is set. */
  const settlePendingMovement = (apply: boolean) => {
    const pending = pendingFrame.current;
    if (pending === null) return;
    cancelAnimationFrame(pending.id);
    pendingFrame.current = null;
    if (apply) applyMovement(pending.viewPoint);
  };

  const onMouseDown = (event: MouseEvent<HTMLCanvasElement>) => {
    const { inputs: now, view: current } = latest.current;
    const { plain, corrected } = imagePoints(viewPoint(event));
    const pointMode = now.mode === "grid-origin" || now.mode === "grid-end";
    if (pointMode && now.guideLines !== null) {
      const key = guideLineAt(now.guideLines, plain, current.scale);
      if (key !== null) return startDrag({ kind: "guide", key });
    }
    if (pointMode) {
      const point = gridPointFrom(corrected, now.guideLines, event.altKey, current.scale);
      return now.mode === "grid-origin" ? now.onGridOriginSet(point.x, point.y) : now.onGridEndSet(point.x, point.y);
    }
    if (now.mode === "crop") {
      startDrag({ kind: "crop", startX: corrected.x, startY: corrected.y });
      return now.onCropRectChange({ x: corrected.x, y: corrected.y, w: 0, h: 0 });
    }
    const hit = roiAt(now.rois, corrected);
    if (now.mode === "delete" && hit !== null) return now.onRoisCommit(withoutRoi(now.rois, hit.id));
    if (now.mode === "add" && hit === null) {
      const added = withAddedRoi(now.rois, corrected.x, corrected.y, now.defaultRadius);
      now.onRoisCommit(added.list);
      return now.onSelectRoi(added.roi.id);
    }
    now.onSelectRoi(hit?.id ?? null);
    if (hit !== null) {
      const list = [...now.rois];
      startDrag({ kind: "roi", roiId: hit.id, offsetX: corrected.x - hit.cx, offsetY: corrected.y - hit.cy, listAtPress: list, shown: list });
    }
  };

  const onMouseMove = (event: MouseEvent<HTMLCanvasElement>) => {
    if (drag.current === null) return;
    event.preventDefault();
    settlePendingMovement(false);
    const at = viewPoint(event);
    pendingFrame.current = {
      viewPoint: at,
      id: requestAnimationFrame(() => {
        pendingFrame.current = null;
        applyMovement(at);
      }),
    };
  };

  /** Release of the button, or the pointer leaving the overlay. */
  const endDrag = () => {
    const current = drag.current;
    if (current === null) return;
    settlePendingMovement(current.kind === "roi");
    if (current.kind === "roi") latest.current.inputs.onRoisCommit(current.shown);
    drag.current = null;
    setDragKind(null);
  };

  const onDoubleClick = (event: MouseEvent<HTMLCanvasElement>) => {
    const { inputs: now } = latest.current;
    const hit = roiAt(now.rois, imagePoints(viewPoint(event)).corrected);
    if (hit !== null) now.onRoisCommit(withRoiChanged(now.rois, hit.id, (roi) => ({ type: toggledType(roi.type) })));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLCanvasElement>) => {
    const { inputs: now } = latest.current;
    const id = now.selectedRoiId;
    if (id === null) return;
    const selected = now.rois.find((roi) => roi.id === id);
    const arrow = ARROW_STEPS[event.key];
    if (arrow !== undefined) {
      event.preventDefault();
      const step = event.shiftKey ? 5 : 1;
      if (selected) now.onRoisCommit(withRoiChanged(now.rois, id, (roi) => ({ cx: roi.cx + arrow[0] * step, cy: roi.cy + arrow[1] * step })));
    } else if (event.key === "Delete" || event.key === "Backspace") {
      event.preventDefault();
      if (selected) now.onRoisCommit(withoutRoi(now.rois, id));
      now.onSelectRoi(null);
    }
  };

  // The wheel needs a listener that may suppress scrolling, which React's own wheel listener may not.
  useEffect(() => {
    const element = overlay.current;
    if (element === null) return;
    const onWheel = (event: WheelEvent) => {
      const { inputs: now } = latest.current;
      const id = now.selectedRoiId;
      if (id === null) return;
      event.preventDefault();
      if (now.rois.some((roi) => roi.id === id)) {
        now.onRoisCommit(withRoiChanged(now.rois, id, (roi) => ({ radius: radiusAfterWheel(roi.radius, event.deltaY) })));
      }
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [overlay]);

  useEffect(() => () => settlePendingMovement(false), []);

  return {
    handlers: { onMouseDown, onMouseMove, onMouseUp: endDrag, onMouseLeave: endDrag, onDoubleClick, onKeyDown },
    dragKind: dragKind?.kind ?? null,
    draggedGuide: dragKind?.guide ?? null,
  };
}
