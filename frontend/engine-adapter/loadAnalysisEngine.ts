// Loads the engine module from the packaged assets, once per window after the first success.
import engineModuleUrl from "@engine-build/maculon-engine.wasm?url";
import { AnalysisEngine } from "./AnalysisEngine";
import { isEngineExports } from "./engineExports";

export type EngineLoadFailureReason = "local_asset_error";

export type EngineLoadResult =
  | { ok: true; engine: AnalysisEngine }
  | { ok: false; reason: EngineLoadFailureReason };

const FAILURE: EngineLoadResult = { ok: false, reason: "local_asset_error" };

let loadedEngine: AnalysisEngine | null = null;

/**
 * Yields the engine adapter, reading and instantiating the module on first use. A failure leaves
 * nothing behind, so the next call tries again; overlapping loads each complete on their own and
 * the one that finishes last is kept.
 */
export async function loadAnalysisEngine(): Promise<EngineLoadResult> {
  if (loadedEngine) return { ok: true, engine: loadedEngine };
  let moduleBytes: ArrayBuffer;
  try {
    const response = await fetch(engineModuleUrl, { cache: "no-store" });
    if (!response.ok) return FAILURE;
    moduleBytes = await response.arrayBuffer();
  } catch {
    return FAILURE;
  }
  let exports: WebAssembly.Exports;
  try {
    ({ exports } = (await WebAssembly.instantiate(moduleBytes, {})).instance);
  } catch {
    return FAILURE;
  }
  if (!isEngineExports(exports)) return FAILURE;
  loadedEngine = new AnalysisEngine(exports);
  return { ok: true, engine: loadedEngine };
}
