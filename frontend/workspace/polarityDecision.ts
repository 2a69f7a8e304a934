// Who decides the polarity of the working image. The engine judges the dots against the membrane
// (a surround, vignetting or specks do not fool it) as soon as both an image and the engine are
// there; a polarity the user set for the image stands until the next image is loaded.
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import type { GrayImage, PolarityVerdict } from "../engine-adapter/types";
import type { WorkspaceState } from "./workspaceState";

/**
 * Who set the current polarity: nobody yet (an image loaded before the engine was ready), the
 * membrane rule, or the user.
 */
export type PolarityDecider = "nobody" | "membrane" | "user";

/** The membrane rule's verdict on `gray`; null when there is no engine or its call fails. */
export function membraneVerdict(engine: AnalysisEngine | null, { gray, width, height }: GrayImage): PolarityVerdict | null {
  if (engine === null) return null;
  try {
    return engine.membranePolarity(gray, width, height);
  } catch (error) {
    console.error("Polarity decision failed:", error);
    return null;
  }
}

/** The 8-bit raster the membrane rule judges: the grey raster, or the 8-bit view of a full-depth one. */
function judgedRaster(grayImage: GrayImage, fullDepthView: Uint8Array | undefined): GrayImage {
  return fullDepthView === undefined ? grayImage : { ...grayImage, gray: fullDepthView };
}

/** The membrane's verdict taken as the polarity, with whether its evidence is weak. */
export function withMembraneVerdict(state: WorkspaceState, verdict: PolarityVerdict): WorkspaceState {
  return { ...state, polarity: verdict.polarity, polarityWeak: verdict.weak, polarityDecidedBy: "membrane" };
}

/**
 * Decides the polarity that nobody has decided yet, once the grey raster and the engine are both
 * there; any other state is returned as it is.
 */
export function withPendingPolarityDecided(state: WorkspaceState): WorkspaceState {
  if (state.polarityDecidedBy !== "nobody" || state.grayImage === null) return state;
  const verdict = membraneVerdict(state.engine, judgedRaster(state.grayImage, state.pixels?.fullDepthView));
  return verdict === null ? state : withMembraneVerdict(state, verdict);
}
