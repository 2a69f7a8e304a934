// One batch image with the layout as placed on it. Dragging moves the whole layout, the arrow keys
// nudge it, and in re-anchoring a click puts the layout's first ROI there; only this image changes.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { Roi } from "../model/roi";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import { formatNumber } from "../results/formatNumber";
import type { BatchItem } from "./batchRun";
import { acquireViewerDrawing, releaseViewerDrawing, type ViewerDrawingMessage } from "./viewerDrawing";
import { NO_OFFSET, draggedOffset, nudgedOffset, placedLayout, reanchoredOffset, type LayoutOffset, type Point } from "./layoutPlacement";

interface BatchViewerProps {
  lang: Language;
  item: BatchItem;
  layout: readonly Roi[];
  onOffset: (offset: LayoutOffset) => void;
  /** The item's working image at `width` × `height`, made off the interface thread. */
  preview: (item: BatchItem, width: number, height: number) => Promise<ImageBitmap | null>;
}

/** The image scaled to the view; the picture is handed over to the drawing worker once. */
interface Shown {
  file: File;
  picture: ImageBitmap;
  width: number;
  height: number;
  scale: number;
}

interface Drag {
  from: Point;
  start: LayoutOffset;
}

export function BatchViewer({ lang, item, layout, onOffset, preview }: BatchViewerProps) {
  const frame = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const drawing = useRef<Worker | null>(null);
  const handedOver = useRef<ImageBitmap | null>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [moving, setMoving] = useState<LayoutOffset | null>(null);
  const [reanchoring, setReanchoring] = useState(false);
  const offset = moving ?? item.offset;

  const working = item.measurement;
  const workingWidth = working?.width ?? 0;
  const workingHeight = working?.height ?? 0;
  useEffect(() => {
    if (workingWidth === 0) return;
    let live = true;
    // Scaled to fit the view; the working image's size comes from its measurement.
    const view = frame.current;
    const scale = Math.min(1, (view?.clientWidth ?? 800) / workingWidth, (view?.clientHeight ?? 600) / workingHeight);
    const width = Math.max(1, Math.round(workingWidth * scale));
    const height = Math.max(1, Math.round(workingHeight * scale));
    void preview(item, width, height).then((picture) => {
      if (live) setShown(picture === null ? null : { file: item.file, picture, width: picture.width, height: picture.height, scale });
      else picture?.close();
    });
    return () => {
      live = false;
    };
    // A new picture only for another file or working size, not for every new measurement of this one.
  }, [item.file, workingWidth, workingHeight]);

  useEffect(() => () => shown?.picture.close(), [shown]);

  useEffect(() => {
    const element = canvas.current;
    if (element === null) return;
    drawing.current = acquireViewerDrawing(element);
    return () => {
      drawing.current = null;
      releaseViewerDrawing(element);
    };
  }, []);

  const picture = shown?.file === item.file ? shown : null;
  useEffect(() => {
    if (picture === null) return;
    const fresh = handedOver.current !== picture.picture;
    handedOver.current = picture.picture;
    const rois = placedLayout(layout, offset);
    const message: ViewerDrawingMessage = { kind: "draw", picture: fresh ? picture.picture : null, scale: picture.scale, rois };
    drawing.current?.postMessage(message, fresh ? [picture.picture] : []);
  }, [picture, layout, offset]);

  const imagePoint = (event: PointerEvent<HTMLCanvasElement>): Point | null => {
    if (picture === null) return null;
    // The picture as shown, which the page may have narrowed since it was made.
    const box = event.currentTarget.getBoundingClientRect();
    const shownScale = (picture.scale * box.width) / picture.width;
    return { x: (event.clientX - box.left) / shownScale, y: (event.clientY - box.top) / shownScale };
  };

  const onPointerDown = (event: PointerEvent<HTMLCanvasElement>) => {
    const point = imagePoint(event);
    if (point === null || event.button !== 0) return;
    if (reanchoring) {
      setReanchoring(false);
      onOffset(reanchoredOffset(layout, item.offset, point));
      return;
    }
    event.currentTarget.setPointerCapture(event.pointerId);
    setDrag({ from: point, start: item.offset });
  };
  const onPointerMove = (event: PointerEvent<HTMLCanvasElement>) => {
    const point = imagePoint(event);
    if (drag !== null && point !== null) setMoving(draggedOffset(drag.start, drag.from, point));
  };
  const onPointerUp = () => {
    if (moving !== null) onOffset(moving);
    setDrag(null);
    setMoving(null);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLCanvasElement>) => {
    const next = nudgedOffset(item.offset, event.key, event.shiftKey);
    if (next === null) return;
    event.preventDefault();
    onOffset(next);
  };

  return (
    <div className="batch-viewer">
      <div className="batch-viewer__tools">
        <button type="button" className="tool-btn" aria-pressed={reanchoring} onClick={() => setReanchoring(!reanchoring)}>
          {text("batch", lang, "reanchor")}
        </button>
        <button type="button" className="tool-btn" disabled={item.offset === NO_OFFSET} onClick={() => onOffset(NO_OFFSET)}>
          {text("batch", lang, "resetPosition")}
        </button>
        <span className="batch-viewer__offset">
          {`${text("batch", lang, "offset")}: ${formatNumber(offset.dx)}, ${formatNumber(offset.dy)} px`}
        </span>
      </div>
      <p className="batch-viewer__hint">{text("batch", lang, reanchoring ? "reanchorHint" : "moveHint")}</p>
      <div className="batch-viewer__frame" ref={frame}>
        <canvas
          ref={canvas}
          className={`batch-viewer__canvas${reanchoring ? " is-reanchoring" : ""}`}
          hidden={picture === null}
          style={picture === null ? undefined : { width: `${picture.width}px`, aspectRatio: `${picture.width} / ${picture.height}` }}
          tabIndex={0}
          aria-label={`${text("batch", lang, "layoutOn")}: ${item.file.name}`}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerUp}
          onKeyDown={onKeyDown}
        />
      </div>
    </div>
  );
}
