// Test fixture: a fresh instance of the real engine module built from engine/.
import { readFileSync } from "node:fs";
import { inject } from "vitest";
import { AnalysisEngine } from "./AnalysisEngine";
import { isEngineExports, type EngineExports } from "./engineExports";

export function engineModuleBytes(): Uint8Array<ArrayBuffer> {
  return new Uint8Array(readFileSync(inject("engineModulePath")));
}

export function instantiateEngine(): EngineExports {
  const { exports } = new WebAssembly.Instance(new WebAssembly.Module(engineModuleBytes()), {});
  if (!isEngineExports(exports)) throw new Error("the engine module lacks an operation");
  return exports;
}

/** An adapter over a fresh instance, with the instance's exports for inspection. */
export function freshEngine(): { engine: AnalysisEngine; exports: EngineExports } {
  const exports = instantiateEngine();
  return { engine: new AnalysisEngine(exports), exports };
}
