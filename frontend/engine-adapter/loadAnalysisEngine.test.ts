import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { engineModuleBytes } from "./realEngine.fixture";

type Loader = typeof import("./loadAnalysisEngine").loadAnalysisEngine;

/** A fresh copy of the loader module, so that no adapter is kept from an earlier test. */
async function freshLoader(): Promise<Loader> {
  vi.resetModules();
  return (await import("./loadAnalysisEngine")).loadAnalysisEngine;
}

const moduleResponse = () => new Response(engineModuleBytes(), { status: 200 });

describe("loadAnalysisEngine", () => {
  const fetchMock = vi.fn<typeof fetch>();
  beforeEach(() => {
    fetchMock.mockReset();
    vi.stubGlobal("fetch", fetchMock);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("reads the packaged module without cache and yields a working adapter", async () => {
    fetchMock.mockResolvedValue(moduleResponse());
    const result = await (await freshLoader())();
    expect(result.ok).toBe(true);
    if (result.ok) expect(result.engine.version()).toBe(1);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock.mock.calls[0]![0]).toMatch(/maculon-engine\.wasm$/);
    expect(fetchMock.mock.calls[0]![1]).toEqual({ cache: "no-store" });
  });

  it.each<[string, () => Promise<Response>]>([
    ["the read fails", () => Promise.reject(new TypeError("network error"))],
    ["the response reports failure", () => Promise.resolve(new Response("missing", { status: 404 }))],
    ["the bytes are not a module", () => Promise.resolve(new Response(new Uint8Array([0, 97, 115, 109, 9, 9])))],
    ["the module lacks the engine's operations", () => Promise.resolve(new Response(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])))],
  ])("fails with local_asset_error when %s, and a later load succeeds", async (_, failingRead) => {
    const load = await freshLoader();
    fetchMock.mockImplementationOnce(failingRead).mockResolvedValue(moduleResponse());
    expect(await load()).toEqual({ ok: false, reason: "local_asset_error" });

    const second = await load();
    const third = await load();
    expect(second.ok && third.ok).toBe(true);
    if (second.ok && third.ok) {
      expect(third.engine).toBe(second.engine);
      expect(second.engine.version()).toBe(1);
    }
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("keeps the adapter of the overlapping load that finishes last", async () => {
    const load = await freshLoader();
    let releaseFirstRead!: () => void;
    fetchMock
      .mockImplementationOnce(() => new Promise((resolve) => (releaseFirstRead = () => resolve(moduleResponse()))))
      .mockImplementationOnce(() => Promise.resolve(moduleResponse()));

    const first = load();
    const second = await load();
    releaseFirstRead();
    const firstResult = await first;
    const later = await load();

    expect(second.ok && firstResult.ok && later.ok).toBe(true);
    if (second.ok && firstResult.ok && later.ok) {
      expect(firstResult.engine).not.toBe(second.engine);
      expect(later.engine).toBe(firstResult.engine);
    }
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});
