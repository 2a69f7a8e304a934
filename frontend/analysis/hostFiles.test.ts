import { describe, expect, it } from "vitest";
import type { HostBridge } from "../host/hostBridge";
import { HostFiles } from "./hostFiles";

/** A host that keeps what is written to handle 5 and hands back pieces of `stored` from handle 6. */
function recordingHost(stored = new Uint8Array()) {
  const calls: string[] = [];
  const written: Uint8Array[] = [];
  const host: HostBridge = {
    invoke: async (command, args = {}) => {
      calls.push(command);
      if (command === "analysis|write") written.push(Uint8Array.from(Buffer.from(args.data as string, "base64")));
      if (command === "analysis|read") {
        const { offset, length } = args as { offset: number; length: number };
        return { data: Buffer.from(stored.subarray(offset, offset + length)).toString("base64") };
      }
      return null;
    },
    Channel: class {
      onmessage = () => {};
    },
  };
  return { files: new HostFiles(host), calls, written: () => Buffer.concat(written) };
}

/** 1.3 pieces' worth of bytes of every value. */
const fileBytes = Uint8Array.from({ length: 700 * 1024 }, (_, index) => (index * 7 + 3) & 0xff);

describe("files through the desktop host", () => {
  it.each([
    ["bytes", fileBytes],
    ["a blob", new Blob([fileBytes])],
  ])("are written whole from %s, in pieces, then put in place and let go", async (_, file) => {
    const { files, calls, written } = recordingHost();
    await files.write(5, file);
    expect(written().equals(fileBytes)).toBe(true);
    expect(calls).toEqual(["analysis|write", "analysis|write", "analysis|commit", "plugin:resources|close"]);
  });

  it("are read whole, in pieces", async () => {
    const { files } = recordingHost(fileBytes);
    expect(await files.read({ handle: 6, name: "blot.maculon", size: fileBytes.length })).toEqual(fileBytes);
  });
});
