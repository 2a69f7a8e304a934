import { describe, expect, it } from "vitest";
import { defaultRecentImageName, recentImageId, withoutRecentImage, withRecentImage, type RecentImage } from "./recentImages";

const entry = (id: string, dataUrl = `data:image/png;base64,${id}`): RecentImage => ({
  id,
  name: `${id}.png`,
  dataUrl,
  thumbUrl: "data:image/jpeg;base64,",
  width: 10,
  height: 10,
  loadedAt: 1,
});

describe("the recent images", () => {
  it("puts a new entry first and keeps five", () => {
    const five = ["e", "d", "c", "b", "a"].map((id) => entry(id));
    expect(withRecentImage(five, entry("f")).map((e) => e.id)).toEqual(["f", "e", "d", "c", "b"]);
  });

  it("keeps one entry per file: loading the same file again moves it first under its new id", () => {
    const list = [entry("b"), entry("a")];
    const again = entry("a2", list[1]!.dataUrl);
    expect(withRecentImage(list, again).map((e) => e.id)).toEqual(["a2", "b"]);
  });

  it("removes only the entry named", () => {
    expect(withoutRecentImage([entry("b"), entry("a")], "a").map((e) => e.id)).toEqual(["b"]);
    expect(withoutRecentImage([entry("b")], "x").map((e) => e.id)).toEqual(["b"]);
  });

  it("names an entry without a name after the count of entries before it", () => {
    expect(defaultRecentImageName([])).toBe("image-1");
    expect(defaultRecentImageName([entry("a"), entry("b")])).toBe("image-3");
  });

  it("makes ids from the load time and six base-36 characters", () => {
    const values = [0, 0.999, 0.5, 0.1, 0.03, 0.75];
    expect(recentImageId(1700000000123, () => values.shift() ?? 0)).toBe("img_1700000000123_0zi31r");
    expect(recentImageId(5)).toMatch(/^img_5_[0-9a-z]{6}$/);
  });
});
