// The overlay layer: the guide lines and the grid markers, upright whatever the rotation preview.
import { gridSpacing } from "../gridLayout";
import type { GridConfig, GuideLines } from "../workspaceState";
import type { GuideKey } from "./canvasGeometry";
import { CANVAS_COLOURS as C, canvasFont } from "./palette";

export interface OverlayScene {
  scale: number;
  displayWidth: number;
  displayHeight: number;
  gridConfig: GridConfig;
  guideLines: GuideLines | null;
  draggedGuide: GuideKey | null;
}

export function drawOverlayLayer(context: CanvasRenderingContext2D, scene: OverlayScene): void {
  context.clearRect(0, 0, scene.displayWidth, scene.displayHeight);
  if (scene.guideLines !== null) drawGuideLines(context, scene.guideLines, scene);
  drawGridMarkers(context, scene);
  context.globalAlpha = 1;
}

function drawCross(context: CanvasRenderingContext2D, x: number, y: number, arm: number): void {
  context.beginPath();
  context.moveTo(x - arm, y);
  context.lineTo(x + arm, y);
  context.moveTo(x, y - arm);
  context.lineTo(x, y + arm);
  context.stroke();
}

function fillDot(context: CanvasRenderingContext2D, x: number, y: number, radius: number): void {
  context.beginPath();
  context.arc(x, y, radius, 0, 2 * Math.PI);
  context.fill();
}

const GUIDE_COLOURS: Record<GuideKey, string> = { h1: C.guideFirst, v1: C.guideFirst, h2: C.guideSecond, v2: C.guideSecond };

function drawGuideLines(context: CanvasRenderingContext2D, lines: GuideLines, scene: OverlayScene): void {
  const { scale, displayWidth, displayHeight } = scene;
  context.setLineDash([6, 4]);
  for (const key of ["h1", "h2", "v1", "v2"] as const) {
    const dragged = key === scene.draggedGuide;
    const at = lines[key] * scale;
    context.strokeStyle = GUIDE_COLOURS[key];
    context.lineWidth = dragged ? 2.5 : 1.5;
    context.globalAlpha = dragged ? 1 : 0.7;
    context.beginPath();
    if (key.startsWith("h")) {
      context.moveTo(0, at);
      context.lineTo(displayWidth, at);
    } else {
      context.moveTo(at, 0);
      context.lineTo(at, displayHeight);
    }
    context.stroke();
  }
  context.setLineDash([]);
  for (const [x, y, colour] of [
    [lines.v1, lines.h1, C.guideFirst],
    [lines.v2, lines.h2, C.guideSecond],
  ] as const) {
    context.strokeStyle = colour;
    context.fillStyle = colour;
    context.lineWidth = 2;
    context.globalAlpha = 0.9;
    drawCross(context, x * scale, y * scale, 10);
    context.globalAlpha = 0.3;
    fillDot(context, x * scale, y * scale, 5);
  }
}

function drawPointMarker(context: CanvasRenderingContext2D, x: number, y: number, colour: string): void {
  context.strokeStyle = colour;
  context.fillStyle = colour;
  context.lineWidth = 2;
  context.globalAlpha = 1;
  drawCross(context, x, y, 8);
  context.globalAlpha = 0.5;
  fillDot(context, x, y, 4);
}

function drawGridMarkers(context: CanvasRenderingContext2D, scene: OverlayScene): void {
  const { scale, gridConfig } = scene;
  const { originX, originY, endX, endY, rows, cols } = gridConfig;
  if (originX === null || originY === null) return;
  drawPointMarker(context, originX * scale, originY * scale, C.gridOrigin);
  if (endX === null || endY === null) return;
  drawPointMarker(context, endX * scale, endY * scale, C.gridEnd);

  const { dx, dy } = gridSpacing({ ...gridConfig, originX, originY, endX, endY });
  const nodeX = (column: number) => (originX + column * dx) * scale;
  const nodeY = (row: number) => (originY + row * dy) * scale;

  context.strokeStyle = C.selected;
  context.fillStyle = C.selected;
  context.lineWidth = 1;
  context.globalAlpha = 0.4;
  context.setLineDash([4, 4]);
  context.strokeRect(originX * scale, originY * scale, (endX - originX) * scale, (endY - originY) * scale);
  context.setLineDash([]);

  context.lineWidth = 1.5;
  context.globalAlpha = 0.7;
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < cols; column++) {
      const first = row === 0 && column === 0;
      const last = row === rows - 1 && column === cols - 1;
      if (!first && !last) drawCross(context, nodeX(column), nodeY(row), 5);
    }
  }

  context.globalAlpha = 0.8;
  context.font = canvasFont(Math.max(8, 9 * scale));
  for (let row = 0; row < rows; row++) context.fillText(String.fromCharCode(65 + row), originX * scale - 14, nodeY(row) + 3);
  for (let column = 0; column < cols; column++) context.fillText(String(column + 1), nodeX(column) - 3, originY * scale - 8);
}
