// A web view first runs the engine's code compiled in haste, several times slower than the optimised
// code it compiles in the background once a function has done enough work. The first real call of an
// operation (the first picture's grey raster and polarity) would run in that slow code. A few calls on
// a small blot, one per task while the thread has nothing else to do, have the optimised code ready
// before any picture comes.
import type { AnalysisEngine, Pause } from "./AnalysisEngine";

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

/** The calls a picture's load makes: its grey rasters (the page's and the engine's) and the membrane's polarity. */
function loadCalls(engine: AnalysisEngine): Array<() => unknown> {
  const { rgba, gray } = smallBlot();
  return [
    () => engine.pixelsToLuma(rgba, SIDE, SIDE, new Uint8Array(SIDE * SIDE)),
    () => engine.rgbaToGrayscale(rgba, SIDE, SIDE),
    () => engine.membranePolarity(gray, SIDE, SIDE),
  ];
}

/**
 * Runs each operation of a picture's load a few times on a small blot, one call per task; a call that
 * fails ends nothing but itself (the real call reports what is wrong).
 */
export async function warmUpLoad(engine: AnalysisEngine, pause: Pause): Promise<void> {
  for (const call of loadCalls(engine)) {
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
