// The pointer's shape over the overlay, from the drag in progress and the mode.
import type { WorkspaceMode } from "../workspaceState";
import type { GuideKey } from "./canvasGeometry";

export function pointerShape(mode: WorkspaceMode, drag: "roi" | "guide" | "crop" | null, guide: GuideKey | null): string {
  if (drag === "guide") return guide === "h1" || guide === "h2" ? "ns-resize" : "ew-resize";
  if (drag === "crop" || mode === "add") return "crosshair";
  if (mode === "delete") return "not-allowed";
  if (mode === "crop" || mode === "grid-origin" || mode === "grid-end") return "crosshair";
  if (drag === "roi") return "grabbing";
  return "grab";
}
