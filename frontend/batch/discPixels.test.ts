import { describe, expect, it } from "vitest";
import { freshEngine } from "../engine-adapter/realEngine.fixture";
import type { RoiCircle } from "../engine-adapter/types";
import { discPixelCount } from "./discPixels";

// On a raster of grey level 1 the engine's RawIntDen is the number of pixels it measured.
const WIDTH = 64;
const HEIGHT = 48;
const ONES = new Uint8Array(WIDTH * HEIGHT).fill(1);

describe("the pixel count of an ROI", () => {
  const { engine } = freshEngine();
  const measured = (roi: RoiCircle) =>
    engine.quantify(ONES, WIDTH, HEIGHT, [roi], "dark-on-light", {
      quantMode: "grayscale",
      backgroundMethod: "annular",
      rollingBallRadius: 30,
      saturationWarnPercent: 5,
    })[0]?.rawIntDen;

  it.each<[string, RoiCircle, number | null]>([
    ["radius 10 on a pixel", { id: 1, cx: 30, cy: 24, radius: 10 }, 317],
    ["radius 1", { id: 1, cx: 30, cy: 24, radius: 1 }, 5],
    ["radius 0 on a pixel", { id: 1, cx: 30, cy: 24, radius: 0 }, 1],
    ["radius 0 between pixels", { id: 1, cx: 30.5, cy: 24, radius: 0 }, 0],
    ["the top-left corner", { id: 1, cx: 0, cy: 0, radius: 10 }, 90],
    ["a centre between pixels", { id: 1, cx: 20.5, cy: 17.25, radius: 7.3 }, null],
    ["a centre off single precision", { id: 1, cx: 20.1, cy: 17.7, radius: 6.1 }, null],
    ["the bottom-right edge", { id: 1, cx: 62.6, cy: 46.2, radius: 9.9 }, null],
    ["wholly outside", { id: 1, cx: -30, cy: 24, radius: 10 }, 0],
    ["larger than the image", { id: 1, cx: 32, cy: 24, radius: 100 }, WIDTH * HEIGHT],
  ])("%s counts the pixels the engine measures", (_, roi, known) => {
    const count = discPixelCount(roi, WIDTH, HEIGHT);
    expect(count).toBe(measured(roi));
    if (known !== null) expect(count).toBe(known);
  });
});
