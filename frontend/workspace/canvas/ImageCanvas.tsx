// The image canvas: two layers of one size in a scrollable container. The image layer below shows
// the image, margin band, ROIs and crop rectangle, and alone takes the display filter and the
// rotation preview; the transparent overlay above shows guide lines and grid markers and takes
// every pointer, wheel and key event.
import { useCallback, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import type { Language } from "../../text/language";
import type { CropRect, DecodedImage } from "../workspaceState";
import { displayScale, displaySize } from "./canvasGeometry";
import { displayCopy, displayCopyAsked, readyDisplayCopy, showImagesAt } from "./displayCopy";
import { drawOverlayLayer } from "./drawOverlayLayer";
import { ImageLayerPainter } from "./imageLayerPainter";
import { pointerShape } from "./pointerShape";
import { useCanvasInput, type CanvasInputs } from "./useCanvasInput";
import { CANVAS_NAME } from "../../text/placeTexts";
import { whileUserWaits } from "../../ui/userWaits";

export interface ImageCanvasProps extends CanvasInputs {
  imageData: DecodedImage | null;
  margin: number;
  cropRect: CropRect | null;
  lang: Language;
  viewZoom: number;
  viewContrast: number;
  viewBrightness: number;
}

const NO_VIEW = { scale: 1, display: { width: 0, height: 0 } };

/**
 * What the image layer shows: an image, the view it is shown in and what it draws for that view (its
 * display copy, or the image itself when the worker could make no copy).
 */
interface Shown {
  image: DecodedImage | null;
  view: typeof NO_VIEW;
  copy: ImageBitmap | null;
}

const NOTHING_SHOWN: Shown = { image: null, view: NO_VIEW, copy: null };

function imageLayerStyle(contrast: number, brightness: number, rotationDeg: number): CSSProperties {
  return {
    filter: contrast === 1 && brightness === 1 ? "none" : `contrast(${contrast}) brightness(${brightness})`,
    transform: rotationDeg === 0 ? "none" : `rotate(${rotationDeg}deg)`,
  };
}

export function ImageCanvas(props: ImageCanvasProps) {
  const { imageData, viewZoom } = props;
  const container = useRef<HTMLDivElement>(null);
  const imageLayer = useRef<HTMLCanvasElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const [shown, setShown] = useState<Shown>(NOTHING_SHOWN);
  const [painter] = useState(() => new ImageLayerPainter());

  // Scale and display size follow the image and the zoom only, not the window's size.
  const viewOf = useCallback(
    (image: DecodedImage) => {
      const element = container.current;
      if (element === null) return NO_VIEW;
      const style = getComputedStyle(element);
      const innerWidth = element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const scale = displayScale(innerWidth, image.naturalWidth, viewZoom);
      return { scale, display: displaySize(image.naturalWidth, image.naturalHeight, scale) };
    },
    [viewZoom],
  );
  useLayoutEffect(() => showImagesAt((image) => viewOf(image).display), [viewOf]);

  // A new view is shown once its display copy is there, so that the layer never shows it undrawn. An
  // image whose copy was asked for before it came is shown at once; for any other (the first image,
  // when the canvas itself is new) the layout is read in a task of its own, apart from the one that
  // put the page together, since the copy is waited for anyway. Until then the user waits on the image.
  useLayoutEffect(() => {
    if (imageData === null) return setShown(NOTHING_SHOWN);
    let current = true;
    let drawn = () => {};
    void whileUserWaits(() => new Promise<void>((resolve) => (drawn = resolve)));
    const showAs = (next: Shown) => {
      setShown(next);
      drawn();
    };
    const show = () => {
      const view = viewOf(imageData);
      const ready = readyDisplayCopy(imageData, view.display);
      if (ready !== null || view.display.width === 0 || view.display.height === 0) return showAs({ image: imageData, view, copy: ready });
      void displayCopy(imageData, view.display)
        .then((copy) => copy ?? imageData.bitmap)
        .catch(() => null)
        .then((copy) => current && showAs({ image: imageData, view, copy }));
    };
    const task = displayCopyAsked(imageData) ? (show(), undefined) : setTimeout(() => current && show(), 0);
    return () => {
      current = false;
      clearTimeout(task);
      drawn();
    };
  }, [imageData, viewOf]);
  const { view } = shown;

  const input = useCanvasInput(props, view, overlay);

  const { rois, selectedRoiId, margin, cropRect } = props;
  useLayoutEffect(() => {
    const context = imageLayer.current?.getContext("2d");
    const { image, copy } = shown;
    if (!context || image === null || copy === null) return;
    painter.paint(context, {
      scaledImage: copy,
      imageWidth: image.naturalWidth,
      imageHeight: image.naturalHeight,
      scale: view.scale,
      displayWidth: view.display.width,
      displayHeight: view.display.height,
      margin,
      rois,
      selectedRoiId,
      cropRect,
    });
  }, [painter, shown, view, margin, rois, selectedRoiId, cropRect]);

  const { gridConfig, guideLines } = props;
  const { draggedGuide } = input;
  useLayoutEffect(() => {
    const context = overlay.current?.getContext("2d");
    if (!context || imageData === null) return;
    drawOverlayLayer(context, {
      scale: view.scale,
      displayWidth: view.display.width,
      displayHeight: view.display.height,
      gridConfig,
      guideLines,
      draggedGuide,
    });
  }, [imageData, view, gridConfig, guideLines, draggedGuide]);

  const { width, height } = view.display;
  return (
    <div ref={container} className={`image-canvas${viewZoom > 1 ? " image-canvas--zoomed" : ""}`}>
      <div className="image-canvas__stage" style={{ width, height }}>
        <canvas
          ref={imageLayer}
          className="image-canvas__image"
          width={width}
          height={height}
          style={imageLayerStyle(props.viewContrast, props.viewBrightness, props.previewRotationDeg)}
        />
        <canvas
          ref={overlay}
          className="image-canvas__overlay"
          width={width}
          height={height}
          tabIndex={0}
          role="img"
          aria-label={CANVAS_NAME[props.lang]}
          aria-keyshortcuts="ArrowUp ArrowDown ArrowLeft ArrowRight Delete Backspace"
          style={{ cursor: pointerShape(props.mode, input.dragKind, draggedGuide) }}
          {...input.handlers}
        />
      </div>
    </div>
  );
}
