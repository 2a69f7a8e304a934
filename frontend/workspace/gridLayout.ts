// Where the nodes of the ROI grid lie between its two points.
import type { GridConfig } from "./workspaceState";

export interface GridSpacing {
  dx: number;
  dy: number;
}

/** Column and row spacing, unrounded and possibly negative; 0 for a single column or row. */
export function gridSpacing(config: GridConfig & { originX: number; originY: number; endX: number; endY: number }): GridSpacing {
  return {
    dx: config.cols > 1 ? (config.endX - config.originX) / (config.cols - 1) : 0,
    dy: config.rows > 1 ? (config.endY - config.originY) / (config.rows - 1) : 0,
  };
}
