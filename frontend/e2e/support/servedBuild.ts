// One suite file's surroundings: the production build served as the host serves it and a headless
// Chromium, started once before the file's tests and ended after them.
import { afterAll, beforeAll } from "vitest";
import { launchBrowser } from "./browser.js";
import { startHostServer } from "./hostServer.js";
import { openWorkbench, type WorkbenchPage } from "./workbenchPage";

export interface ServedBuild {
  readonly server: Awaited<ReturnType<typeof startHostServer>>;
  readonly browser: Awaited<ReturnType<typeof launchBrowser>>;
  /** A new page on the served build (or at `url`), recording policy violations and page errors. */
  openWorkbench(url?: string): Promise<WorkbenchPage>;
}

/** Registers the suite's start and end; the server and browser are there once the tests run. */
export function servedBuild(): ServedBuild {
  let server: ServedBuild["server"] | undefined;
  let browser: ServedBuild["browser"] | undefined;
  beforeAll(async () => {
    server = await startHostServer();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  const started = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error("the served build is started in beforeAll");
    return value;
  };
  return {
    get server() {
      return started(server);
    },
    get browser() {
      return started(browser);
    },
    openWorkbench(url) {
      return openWorkbench(started(browser).context, url ?? started(server).url);
    },
  };
}
