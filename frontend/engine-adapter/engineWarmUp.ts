// A web view first runs the engine's code compiled in haste, several times slower than the optimised
// code it compiles in the background once a function has done enough work, and a call already running
// stays in the slow code to its end. The first real call of an operation (the first picture's grey
// raster and polarity in the image worker; the first detection and measurement on the page) would run
// in that slow code. A few calls on a small blot, one per task while the thread has nothing else to
// do, have the optimised code ready before anyone waits for it.
import type { AnalysisEngine, Pause } from "./AnalysisEngine";
import type { QuantSettings, RoiCircle } from "./types";

/** The side of the blot, and the calls of each operation: enough work for the web views here to optimise. */
const SIDE = 512;
const CALLS = 3;
const PITCH = 64;
const DOT_RADIUS = 18;

/** A blot of SIDE × SIDE: dark dots on a light membrane shaded towards one corner, as RGBA and as grey. */
function smallBlot(): { rgba: Uint8Array; gray: Uint8Array } {
  const rgba = new Uint8Array(4 * SIDE * SIDE);
  const gray = new Uint8Array(SIDE * SIDE);
  for (let y = 0; y < SIDE; y++) {
    for (let x = 0; x < SIDE; x++) {
      const dx = (x % PITCH) - PITCH / 2;
      const dy = (y % PITCH) - PITCH / 2;
      const level = dx * dx + dy * dy <= DOT_RADIUS * DOT_RADIUS ? 60 : 190 + ((x + y) >> 5);
      const at = y * SIDE + x;
      gray[at] = level;
      rgba[4 * at] = level;
      rgba[4 * at + 1] = level - 5;
      rgba[4 * at + 2] = level - 15;
      rgba[4 * at + 3] = 255;
    }
  }
  return { rgba, gray };
}

/** The calls a picture's load makes in the image worker: its grey rasters (the page's and the engine's) and the membrane's polarity. */
function loadCalls(engine: AnalysisEngine): Array<() => unknown> {
  const { rgba, gray } = smallBlot();
  return [
    () => engine.pixelsToLuma(rgba, SIDE, SIDE, new Uint8Array(SIDE * SIDE)),
    () => engine.rgbaToGrayscale(rgba, SIDE, SIDE),
    () => engine.membranePolarity(gray, SIDE, SIDE),
  ];
}

/** Every dot of the blot as an ROI. */
const DOT_ROIS: readonly RoiCircle[] = Array.from({ length: (SIDE / PITCH) ** 2 }, (_, index) => ({
  id: index + 1,
  cx: PITCH * (index % (SIDE / PITCH)) + PITCH / 2,
  cy: PITCH * Math.floor(index / (SIDE / PITCH)) + PITCH / 2,
  radius: DOT_RADIUS,
}));

const ANNULAR: QuantSettings = { quantMode: "grayscale", backgroundMethod: "annular", rollingBallRadius: PITCH, saturationWarnPercent: 5 };

/**
 * The calls the page makes on its engine once a picture is shown: detection by the adaptive mean and
 * by a global threshold, and measurement with the annular background. (The rolling ball's first call
 * on an image is long whatever came before: it computes the background the later calls reuse.)
 */
function measuringCalls(engine: AnalysisEngine): Array<() => unknown> {
  const { gray } = smallBlot();
  return [
    () => engine.detect(gray, SIDE, SIDE, 1, "dark-on-light", "adaptive"),
    () => engine.detect(gray, SIDE, SIDE, 1, "dark-on-light", "otsu"),
    () => engine.quantify(gray, SIDE, SIDE, DOT_ROIS, "dark-on-light", ANNULAR),
  ];
}

/** Runs each of the picture load's operations a few times on a small blot (see `warmUp`). */
export const warmUpLoad = (engine: AnalysisEngine, pause: Pause) => warmUp(loadCalls(engine), pause);

/** Runs detection and measurement a few times on a small blot (see `warmUp`). */
export const warmUpMeasuring = (engine: AnalysisEngine, pause: Pause) => warmUp(measuringCalls(engine), pause);

/**
 * Runs each call a few times, one call per task; a call that fails ends nothing but itself (the real
 * call reports what is wrong).
 */
async function warmUp(calls: Array<() => unknown>, pause: Pause): Promise<void> {
  for (const call of calls) {
    for (let round = 0; round < CALLS; round++) {
      await pause();
      try {
        call();
      } catch {
        // As above.
      }
    }
  }
}
