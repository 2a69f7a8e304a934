import { afterEach, describe, expect, it, vi } from "vitest";
import { engineModuleBytes } from "../engine-adapter/realEngine.fixture";
import type { WorkspaceState } from "./workspaceState";

/** Fresh modules (no engine kept from an earlier test) and a workspace state driven by the loads. */
async function workspaceWithLoads() {
  vi.resetModules();
  const { startWorkspaceLoads } = await import("./startupLoads");
  const { createInitialWorkspaceState } = await import("./workspaceState");
  let state: WorkspaceState = createInitialWorkspaceState([]);
  const statuses: string[] = [state.engineStatus];
  const tearDown = startWorkspaceLoads((change) => {
    state = change(state);
    if (statuses.at(-1) !== state.engineStatus) statuses.push(state.engineStatus);
  });
  return { current: () => state, statuses, tearDown };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 50));

describe("the workspace's start-up loads", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("goes from idle through loading to ready and keeps the engine handle", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response(engineModuleBytes())));
    const workspace = await workspaceWithLoads();
    expect(workspace.current().engineStatus).toBe("loading");
    await vi.waitFor(() => expect(workspace.statuses).toEqual(["idle", "loading", "ready"]), { timeout: 5000 });
    expect(workspace.current().engine?.version()).toBe(1);
    expect(workspace.current().engineFailureReason).toBeNull();
  });

  it("records the failure reason when the engine cannot be read, and stays usable", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response("", { status: 404 })));
    const workspace = await workspaceWithLoads();
    await settle();
    expect(workspace.statuses).toEqual(["idle", "loading", "error"]);
    expect(workspace.current()).toMatchObject({ engine: null, engineFailureReason: "local_asset_error" });
  });

  it("ignores results that arrive after the workspace was torn down", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response(engineModuleBytes())));
    const workspace = await workspaceWithLoads();
    workspace.tearDown();
    const before = workspace.current();
    await settle();
    expect(workspace.current()).toBe(before);
    expect(workspace.statuses).toEqual(["idle", "loading"]);
  });

  it("keeps a sensitivity the user changed before the configuration arrived", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response(engineModuleBytes())));
    vi.resetModules();
    const { startWorkspaceLoads } = await import("./startupLoads");
    const { createInitialWorkspaceState } = await import("./workspaceState");
    let state: WorkspaceState = { ...createInitialWorkspaceState([]), sensitivity: 0.55 };
    startWorkspaceLoads((change) => (state = change(state)));
    await settle();
    expect(state.sensitivity).toBe(0.55);
    expect(state.margin).toBe(0.05);
  });
});
