// Colours and font of everything drawn on the canvas.

export const CANVAS_COLOURS = {
  sampleRoi: "#88e2ff",
  standardRoi: "#a89dff",
  /** The selected ROI, its handles and radius text; the grid rectangle, node marks and labels. */
  selected: "#d7bc90",
  handleOutline: "#FFFFFF",
  gridOrigin: "#ff86a6",
  gridEnd: "#6b77ff",
  marginShade: "rgba(0, 0, 0, 0.15)",
  marginOutline: "rgba(168, 157, 255, 0.18)",
  cropShade: "rgba(0, 0, 0, 0.45)",
  cropOutline: "#ffffff",
  cropText: "rgba(255, 255, 255, 0.8)",
  /** Guide lines h1 and v1 and their intersection. */
  guideFirst: "#ff6b6b",
  /** Guide lines h2 and v2 and their intersection. */
  guideSecond: "#4dabf7",
} as const;

/** The font of every canvas text, at `size` pixels. */
export function canvasFont(size: number): string {
  return `${size}px JetBrains Mono, monospace`;
}
