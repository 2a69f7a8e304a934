import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineExports } from "./engineExports";
import { engineModuleBytes } from "./realEngine.fixture";
import { ENGINE_INTERFACE_VERSION, VersionRecord } from "./records";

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
    if (result.ok) expect(result.engine.version()).toBe(ENGINE_INTERFACE_VERSION);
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
      expect(second.engine.version()).toBe(ENGINE_INTERFACE_VERSION);
    }
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("refuses a module that answers another interface version, with an engine error, and a later load succeeds", async () => {
    const load = await freshLoader();
    const instantiate = WebAssembly.instantiate.bind(WebAssembly) as (bytes: BufferSource) => Promise<WebAssembly.WebAssemblyInstantiatedSource>;
    const answering = (version: number) => async (bytes: BufferSource) => {
      const { instance, module } = await instantiate(bytes);
      const real = instance.exports as unknown as EngineExports;
      const fh_op_v = (out: number) => {
        const written = real.fh_op_v(out);
        new DataView(real.memory.buffer).setUint32(out + VersionRecord.version, version, true);
        return written;
      };
      return { module, instance: { exports: { ...instance.exports, fh_op_v } } as unknown as WebAssembly.Instance };
    };
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const instantiateSpy = vi.spyOn(WebAssembly, "instantiate");
    fetchMock.mockImplementation(() => Promise.resolve(moduleResponse()));
    try {
      for (const version of [ENGINE_INTERFACE_VERSION + 1, ENGINE_INTERFACE_VERSION - 1, 0xffffffff]) {
        instantiateSpy.mockImplementationOnce(answering(version) as typeof WebAssembly.instantiate);
        expect(await load()).toEqual({ ok: false, reason: "local_asset_error" });
        expect(errors).toHaveBeenLastCalledWith(expect.stringMatching(new RegExp(`version ${version}\\b.*version ${ENGINE_INTERFACE_VERSION}\\b`)));
      }
      instantiateSpy.mockImplementationOnce(answering(ENGINE_INTERFACE_VERSION) as typeof WebAssembly.instantiate);
      const accepted = await load();
      expect(accepted.ok).toBe(true);
      expect(errors).toHaveBeenCalledTimes(3);
    } finally {
      instantiateSpy.mockRestore();
      errors.mockRestore();
    }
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
