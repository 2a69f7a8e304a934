import { describe, expect, it } from "vitest";
import { DOWNLOAD_FAILED_EVENT, downloadFailure } from "./useDownloadFailure";

describe("a download the window could not save", () => {
  it.each([
    ["names the file and the reason", { fileName: "a.csv", reason: "No space left on device" }, { fileName: "a.csv", reason: "No space left on device" }],
    ["reads missing or mistyped fields as empty", { fileName: 7 }, { fileName: "", reason: "" }],
    ["reads an event without detail as empty", null, { fileName: "", reason: "" }],
  ])("%s", (_, detail, failure) => {
    expect(downloadFailure(new CustomEvent(DOWNLOAD_FAILED_EVENT, { detail }))).toEqual(failure);
  });
});
