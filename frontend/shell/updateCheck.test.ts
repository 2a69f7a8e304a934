import { describe, expect, it } from "vitest";
import type { HostBridge } from "../host/hostBridge";
import { checkForUpdate, installUpdate, type FoundUpdate } from "./updateCheck";

interface Call {
  command: string;
  args: Record<string, unknown> | undefined;
}

/** A host whose commands answer from `answers` (a function of the call, or a value) and records calls. */
function fakeHost(answers: Record<string, (args?: Record<string, unknown>) => Promise<unknown>>) {
  const calls: Call[] = [];
  class Channel {
    constructor(public onmessage: (message: unknown) => void = () => {}) {}
  }
  const host: HostBridge = {
    invoke: (command, args) => {
      calls.push({ command, args });
      const answer = answers[command];
      return answer ? answer(args) : Promise.reject(`${command} is not available`);
    },
    Channel,
  };
  return { host, calls, Channel };
}

const RECORD = {
  rid: 4,
  currentVersion: "0.2.0",
  version: "0.3.0",
  date: "2025-06-01T08:00:00Z",
  body: "notes",
  rawJson: { version: "0.3.0" },
};
const UPDATE: FoundUpdate = { ...RECORD, available: true };
const never = () => new Promise<never>(() => {});

describe("the update check", () => {
  it("holds a found update with available set, after one check call with an empty object", async () => {
    const { host, calls } = fakeHost({ "plugin:updater|check": async () => RECORD });
    expect(await checkForUpdate(host)).toEqual({ status: "available", update: UPDATE });
    expect(calls).toEqual([{ command: "plugin:updater|check", args: {} }]);
  });

  it.each([
    ["null", async () => null, "none"],
    ["an error text", () => Promise.reject("no network"), "error"],
    ["an error object", () => Promise.reject(new Error("bad feed")), "error"],
    ["a record without version", async () => ({ rid: 1 }), "error"],
    ["a record without rid", async () => ({ version: "1.0.0" }), "error"],
    ["a text", async () => "0.3.0", "error"],
  ])("an answer of %s gives %s", async (_, answer, status) => {
    const { host } = fakeHost({ "plugin:updater|check": answer });
    expect(await checkForUpdate(host)).toEqual({ status });
  });

  it("without a desktop host is an error", async () => {
    expect(await checkForUpdate(null)).toEqual({ status: "error" });
  });
});

describe("the install", () => {
  it("downloads and installs the held update through a fresh channel, then restarts", async () => {
    const { host, calls, Channel } = fakeHost({
      "plugin:updater|download_and_install": async (args) => {
        // The host streams progress; the page discards it.
        (args?.["onEvent"] as InstanceType<typeof Channel>).onmessage({ event: "Started", data: { contentLength: 9 } });
        return null;
      },
      "plugin:process|restart": never,
    });
    void installUpdate(host, UPDATE);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(calls.map((call) => call.command)).toEqual(["plugin:updater|download_and_install", "plugin:process|restart"]);
    expect(calls[0]?.args?.["rid"]).toBe(4);
    expect(calls[0]?.args?.["onEvent"]).toBeInstanceOf(Channel);
    expect(calls[1]?.args).toBeUndefined();
  });

  const failures: [string, Record<string, () => Promise<unknown>>, number][] = [
    ["the download and install fails", { "plugin:updater|download_and_install": () => Promise.reject("bad signature") }, 1],
    [
      "the restart fails",
      { "plugin:updater|download_and_install": async () => null, "plugin:process|restart": () => Promise.reject("no") },
      2,
    ],
  ];
  it.each(failures)("rejects when %s, and restarts only after an install", async (_, answers, callCount) => {
    const { host, calls } = fakeHost(answers);
    await expect(installUpdate(host, UPDATE)).rejects.toBeDefined();
    expect(calls).toHaveLength(callCount);
  });

  it("rejects without a desktop host", async () => {
    await expect(installUpdate(null, UPDATE)).rejects.toBeDefined();
  });
});
