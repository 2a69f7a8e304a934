import { describe, expect, it } from "vitest";
import { rememberSourceFile, rememberedSourceFile } from "./sourceFiles";

const dataUrlOf = (text: string) => `data:image/png;base64,${Buffer.from(text).toString("base64")}`;

describe("the remembered source files", () => {
  it("give the file a data URL holds, for the same text however it was made, and forget the oldest beyond six", () => {
    const files = Array.from({ length: 7 }, (_, at) => new Blob([`picture ${at}`], { type: "image/png" }));
    files.forEach((file, at) => rememberSourceFile(dataUrlOf(`picture ${at}`), file));
    expect(rememberedSourceFile(dataUrlOf("picture 6"))).toBe(files[6]);
    expect(rememberedSourceFile(dataUrlOf("picture 1"))).toBe(files[1]);
    expect(rememberedSourceFile(dataUrlOf("picture 0"))).toBeNull();
    expect(rememberedSourceFile(dataUrlOf("another picture"))).toBeNull();
  });

  it("keep a file remembered again as the latest", () => {
    const first = new Blob(["first"]);
    rememberSourceFile(dataUrlOf("first"), first);
    for (let at = 0; at < 5; at++) rememberSourceFile(dataUrlOf(`later ${at}`), new Blob([`later ${at}`]));
    rememberSourceFile(dataUrlOf("first"), first);
    rememberSourceFile(dataUrlOf("one more"), new Blob(["one more"]));
    expect(rememberedSourceFile(dataUrlOf("first"))).toBe(first);
  });
});
