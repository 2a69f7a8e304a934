// The image canvas: two layers of one size in a scrollable container. The image layer below shows
// the image, margin band, ROIs and crop rectangle, and alone takes the display filter and the
// rotation preview; the transparent overlay above shows guide lines and grid markers and takes
// every pointer, wheel and key event.
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { Language } from "../../text/language";
import type { CropRect, DecodedImage } from "../workspaceState";
import { displayScale, displaySize, type DisplaySize } from "./canvasGeometry";
import { drawOverlayLayer } from "./drawOverlayLayer";
import { ImageLayerPainter } from "./imageLayerPainter";
import { pointerShape } from "./pointerShape";
import { useCanvasInput, type CanvasInputs } from "./useCanvasInput";
import { CANVAS_NAME } from "../../text/placeTexts";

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

/** The image resampled once to the display size, so that redraws copy it pixel for pixel. */
function scaledCopy(image: DecodedImage | null, display: DisplaySize): HTMLCanvasElement | null {
  if (image === null || display.width === 0 || display.height === 0) return null;
  const copy = document.createElement("canvas");
  copy.width = display.width;
  copy.height = display.height;
  const context = copy.getContext("2d");
  if (context === null) return null;
  context.imageSmoothingQuality = "high";
  context.drawImage(image.bitmap, 0, 0, display.width, display.height);
  return copy;
}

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
  const [view, setView] = useState(NO_VIEW);
  const [painter] = useState(() => new ImageLayerPainter());

  // Scale and display size follow the image and the zoom only, not the window's size.
  useLayoutEffect(() => {
    const element = container.current;
    if (element === null || imageData === null) return setView(NO_VIEW);
    const style = getComputedStyle(element);
    const innerWidth = element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const scale = displayScale(innerWidth, imageData.naturalWidth, viewZoom);
    setView({ scale, display: displaySize(imageData.naturalWidth, imageData.naturalHeight, scale) });
  }, [imageData, viewZoom]);

  const input = useCanvasInput(props, view, overlay);
  const scaledImage = useMemo(() => scaledCopy(imageData, view.display), [imageData, view.display]);

  const { rois, selectedRoiId, margin, cropRect } = props;
  useLayoutEffect(() => {
    const context = imageLayer.current?.getContext("2d");
    if (!context || scaledImage === null || imageData === null) return;
    painter.paint(context, {
      scaledImage,
      imageWidth: imageData.naturalWidth,
      imageHeight: imageData.naturalHeight,
      scale: view.scale,
      displayWidth: view.display.width,
      displayHeight: view.display.height,
      margin,
      rois,
      selectedRoiId,
      cropRect,
    });
  }, [painter, scaledImage, imageData, view, margin, rois, selectedRoiId, cropRect]);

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
