// Loads the engine module from the packaged assets, once per window after the first success.
import engineModuleUrl from "@engine-build/maculon-engine.wasm?url";
import { AnalysisEngine } from "./AnalysisEngine";
import { isEngineExports } from "./engineExports";
import { ENGINE_INTERFACE_VERSION } from "./records";

export type EngineLoadFailureReason = "local_asset_error";

export type EngineLoadResult =
  | { ok: true; engine: AnalysisEngine }
  | { ok: false; reason: EngineLoadFailureReason };

const FAILURE: EngineLoadResult = { ok: false, reason: "local_asset_error" };

let loadedEngine: AnalysisEngine | null = null;

/**
 * Yields the engine adapter, reading and instantiating the module on first use. A module that lacks an
 * operation or answers another interface version than the page was built for is refused like a
 * missing one. A failure leaves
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
  const engine = new AnalysisEngine(exports);
  let version: number;
  try {
    version = engine.version();
  } catch {
    return FAILURE;
  }
  if (version !== ENGINE_INTERFACE_VERSION) {
    console.error(
      `The analysis engine speaks interface version ${version}; this page was built for version ${ENGINE_INTERFACE_VERSION}.`,
    );
    return FAILURE;
  }
  loadedEngine = engine;
  return { ok: true, engine: loadedEngine };
}
