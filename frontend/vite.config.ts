import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { buildEngineModule, engineBuildDirectory } from "./tooling/engineModule.ts";

/** Brings the engine module up to date before every production build. */
function engineModule(): Plugin {
  return {
    name: "maculon-engine-module",
    apply: "build",
    buildStart() {
      buildEngineModule();
    },
  };
}

export default defineConfig({
  // Assets are named relative to the page, which the host serves from its own asset table.
  base: "./",
  plugins: [react(), engineModule()],
  // The batch worker is a module, like the page.
  worker: {
    format: "es",
    rolldownOptions: { output: { entryFileNames: "assets/[name]-[hash:8].js", assetFileNames: "assets/[name]-[hash:8][extname]" } },
  },
  resolve: {
    alias: [{ find: /^@engine-build\//, replacement: `${engineBuildDirectory()}/engine/` }],
  },
  build: {
    // The engine module must stay a file of its own, never inlined.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // The engine build inside buildStart dominates the build time; that is expected.
      checks: { bundlerTimings: false },
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8][extname]",
      },
    },
  },
  test: {
    include: ["**/*.test.ts"],
    exclude: ["node_modules/**", "e2e/**"],
    environment: "node",
    globalSetup: ["tooling/vitestEngineSetup.ts"],
  },
});
