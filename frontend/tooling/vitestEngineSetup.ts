// Builds the real engine module once before the unit tests and tells them where it is.
import type { TestProject } from "vitest/node";
import { buildEngineModule } from "./engineModule";

export default function setup(project: TestProject): void {
  project.provide("engineModulePath", buildEngineModule());
}

declare module "vitest" {
  export interface ProvidedContext {
    engineModulePath: string;
  }
}
