import { afterEach, describe, expect, it, vi } from "vitest";
import { freshEngine } from "../../engine-adapter/realEngine.fixture";
import { preparePicture } from "./imagePreparation";
import { frameClass } from "./videoFrame.fixture";

const WIDTH = 40;
const HEIGHT = 30;

/** Opaque RGBA pixels of every kind of colour, exact halves of the engine's weights among them. */
function colourfulRgba(): Uint8Array {
  const rgba = new Uint8Array(4 * WIDTH * HEIGHT);
  for (let at = 0; at < WIDTH * HEIGHT; at++) {
    rgba.set([(at * 37) % 256, (at * 11 + 36) % 256, (at * 5 + 12) % 256, 255], 4 * at);
  }
  rgba.set([0, 36, 12, 255, 0, 204, 68, 255], 0);
  return rgba;
}

/** The same pixels as a frame of `format` holds them. */
function inFormat(rgba: Uint8Array, format: VideoPixelFormat): Uint8Array {
  const held = rgba.slice();
  for (let at = 0; at < held.length; at += 4) {
    if (format.startsWith("BGR")) [held[at], held[at + 2]] = [rgba[at + 2]!, rgba[at]!];
    if (format.endsWith("X")) held[at + 3] = 0;
  }
  return held;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("an opaque picture prepared a strip at a time", () => {
  const rgba = colourfulRgba();
  const { engine } = freshEngine();
  const bitmap = { width: WIDTH, height: HEIGHT } as ImageBitmap;

  it.each(["RGBA", "RGBX", "BGRA", "BGRX"] as VideoPixelFormat[])(
    "comes with the grey raster detection works on, whatever the frame's layout (%s)",
    async (format) => {
      vi.stubGlobal("VideoFrame", frameClass(format, inFormat(rgba, format)));
      const prepared = await preparePicture({ kind: "bitmap", bitmap }, 4096, { now: () => engine, needed: async () => engine }, false);
      const detectionGray = engine.rgbaToGrayscale(rgba, WIDTH, HEIGHT);
      const luma = new Uint8Array(WIDTH * HEIGHT);
      engine.pixelsToLuma(rgba, WIDTH, HEIGHT, luma);
      expect(prepared?.detection).toEqual({ gray: detectionGray, verdict: engine.membranePolarity(detectionGray, WIDTH, HEIGHT) });
      expect(prepared?.gray).toEqual(luma);
      // The two rules differ at exact halves, as the first two pixels are.
      expect([...detectionGray.subarray(0, 2)]).not.toEqual([...luma.subarray(0, 2)]);
    },
  );

  it("comes without it while there is no engine: it is made once the image is shown", async () => {
    vi.stubGlobal("VideoFrame", frameClass("RGBA", rgba));
    const prepared = await preparePicture({ kind: "bitmap", bitmap }, 4096, { now: () => null, needed: async () => engine }, false);
    expect(prepared?.detection).toBeNull();
    expect(prepared?.gray).toHaveLength(WIDTH * HEIGHT);
  });
});
