import { describe, expect, it, vi } from "vitest";
import type { AnalysisEngine } from "../engine-adapter/AnalysisEngine";
import type { Polarity, PolarityVerdict } from "../engine-adapter/types";
import { adoptLoadedImage, adoptStartupLoad } from "./actions/intakeActions";
import { adoptDetection } from "./actions/placementActions";
import { togglePolarity } from "./actions/settingsActions";
import type { PreparedImage } from "./intake/imageLoad";
import { withEngineLoad } from "./startupLoads";
import { workspaceStore } from "./workspace.fixture";
import type { DecodedImage } from "./workspaceState";
import type { WorkspaceStore } from "./workspaceStore";

/** An engine whose membrane rule answers `verdict`, or fails when it is an error. */
const engineAnswering = (verdict: PolarityVerdict | Error) =>
  ({
    membranePolarity: () => {
      if (verdict instanceof Error) throw verdict;
      return verdict;
    },
  }) as unknown as AnalysisEngine;

const prepared = (): PreparedImage => ({
  image: { naturalWidth: 4, naturalHeight: 2 } as DecodedImage,
  pixels: { rgba: new Uint8ClampedArray(32), width: 4, height: 2 },
  grayImage: { gray: new Uint8Array(8), width: 4, height: 2 },
  newEntry: null,
});

const DARK_WEAK: PolarityVerdict = { polarity: "dark-on-light", weak: true };
const LIGHT: PolarityVerdict = { polarity: "light-on-dark", weak: false };

type Step = "load" | "engine ready" | "user switch" | "detection";

/** Runs `steps` on a fresh store whose engine (when it arrives or is already there) answers `membrane`. */
function run(steps: readonly Step[], membrane: PolarityVerdict | Error, engineAtStart: boolean): WorkspaceStore {
  const engine = engineAnswering(membrane);
  const store = workspaceStore([], engineAtStart ? { engine, engineStatus: "ready" } : { engineStatus: "loading" });
  for (const step of steps) {
    if (step === "load") store.dispatch(adoptLoadedImage, prepared(), { skipHistory: true });
    if (step === "engine ready") store.dispatch(adoptStartupLoad, (state) => withEngineLoad(state, { ok: true, engine }));
    if (step === "user switch") store.dispatch(togglePolarity);
    // Detection reports the polarity it found the spots with: the user's when set, else the membrane's.
    if (step === "detection") {
      const { state } = store.snapshot();
      const used: PolarityVerdict = state.polarityDecidedBy === "user" ? { polarity: state.polarity, weak: false } : LIGHT;
      store.dispatch(adoptDetection, { rois: [], radius: null, polarity: used });
    }
  }
  return store;
}

const polarityOf = (store: WorkspaceStore) => {
  const { polarity, polarityWeak, polarityDecidedBy } = store.snapshot().state;
  return { polarity, polarityWeak, polarityDecidedBy };
};

describe("who decides the polarity", () => {
  it.each<[string, Step[], boolean, Polarity, boolean, string]>([
    ["a load with the engine ready takes the membrane's verdict", ["load"], true, "dark-on-light", true, "membrane"],
    ["a load before the engine leaves it undecided", ["load"], false, "dark-on-light", false, "nobody"],
    ["the engine's arrival decides for the waiting image", ["load", "engine ready"], false, "dark-on-light", true, "membrane"],
    ["the user's switch before the engine arrives stands", ["load", "user switch", "engine ready"], false, "light-on-dark", false, "user"],
    ["the user's switch clears the weak-evidence note", ["load", "user switch"], true, "light-on-dark", false, "user"],
    ["auto-detection adopts its verdict when nobody set one", ["load", "detection"], true, "light-on-dark", false, "membrane"],
    ["auto-detection keeps the user's polarity", ["load", "user switch", "detection"], true, "light-on-dark", false, "user"],
    ["auto-detection keeps the user's polarity switched back", ["load", "user switch", "user switch", "detection"], true, "dark-on-light", false, "user"],
    ["the next image is decided afresh", ["load", "user switch", "load"], true, "dark-on-light", true, "membrane"],
  ])("%s", (_, steps, engineAtStart, polarity, polarityWeak, polarityDecidedBy) => {
    expect(polarityOf(run(steps, DARK_WEAK, engineAtStart))).toEqual({ polarity, polarityWeak, polarityDecidedBy });
  });

  it("leaves the polarity undecided when the engine's call fails, and says so in the console", () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const store = run(["load", "engine ready"], new Error("no memory"), false);
    expect(polarityOf(store)).toEqual({ polarity: "dark-on-light", polarityWeak: false, polarityDecidedBy: "nobody" });
    expect(logged).toHaveBeenCalledWith("Polarity decision failed:", expect.any(Error));
    logged.mockRestore();
  });

  it("decides nothing while there is no image", () => {
    expect(polarityOf(run(["engine ready"], LIGHT, false))).toEqual({ polarity: "dark-on-light", polarityWeak: false, polarityDecidedBy: "nobody" });
  });
});
