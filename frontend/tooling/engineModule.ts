// Builds the engine's WebAssembly module with CMake, in the build directory named by
// MACULON_BUILD_DIR (default: build); a relative directory is taken from the repository root, as
// the repository's own scripts take it.
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";

const repositoryRoot = resolve(import.meta.dirname, "../..");

export function engineBuildDirectory(): string {
  return resolve(repositoryRoot, process.env["MACULON_BUILD_DIR"] ?? "build");
}

export function engineModulePath(): string {
  return join(engineBuildDirectory(), "engine", "maculon-engine.wasm");
}

/**
 * Configures the build directory if needed, brings the module up to date and returns its path.
 * A CMake build that builds the page has built the module already and must not be re-entered: it
 * sets MACULON_ENGINE_UP_TO_DATE=1, and the module is taken as it is.
 */
export function buildEngineModule(): string {
  if (process.env["MACULON_ENGINE_UP_TO_DATE"] === "1") return engineModulePath();
  const buildDirectory = engineBuildDirectory();
  execFileSync("cmake", ["-S", repositoryRoot, "-B", buildDirectory, "-G", "Ninja"], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  execFileSync("cmake", ["--build", buildDirectory, "--target", "engine_wasm"], { stdio: "inherit" });
  return engineModulePath();
}
