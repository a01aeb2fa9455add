import { describe, expect, it } from "vitest";
import {
  copyKindOf,
  isPreviewUrl,
  previewUrl,
  priorityOf,
  thumbUrlOf,
  versionOf,
} from "./previewUrl";

describe("preview addresses", () => {
  it.each([
    [
      "a plain path with its size and time",
      "/shoot/DSC_0001.NEF",
      { size: 1000, mtime: "1700000000" },
      "preview://localhost/shoot/DSC_0001.NEF?v=1000-1700000000&kind=display&priority=current",
    ],
    [
      "a path with spaces, accents, # and ? encoded byte by byte",
      "/shoot/été 1#?.CR3",
      { size: 5, mtime: 7 },
      "preview://localhost/shoot/%C3%A9t%C3%A9%201%23%3F.CR3?v=5-7&kind=display&priority=current",
    ],
    [
      "a version without a modification time",
      "/a b/c.tif",
      { size: 12, mtime: null },
      "preview://localhost/a%20b/c.tif?v=12&kind=display&priority=current",
    ],
  ])("addresses %s", (_case, path, version, expected) => {
    const url = previewUrl(path, version, "display", "current");
    expect(url).toBe(expected);
    expect(decodeURIComponent(new URL(url).pathname)).toBe(path);
  });

  it("takes a photo's version from its listed size and modification time", () => {
    expect(versionOf({ fileSize: 9, file: { modifiedNs: "42" } })).toEqual({
      size: 9,
      mtime: "42",
    });
    expect(versionOf({ fileSize: 9 })).toEqual({ size: 9, mtime: undefined });
  });

  it("gives the row's picture of any copy of the same file version, asked for last", () => {
    const version = { size: 3, mtime: "4" };
    const thumb = "preview://localhost/x/a.jpg?v=3-4&kind=thumb&priority=rest";
    expect(thumbUrlOf(previewUrl("/x/a.jpg", version, "card", "current"))).toBe(thumb);
    expect(thumbUrlOf(previewUrl("/x/a.jpg", version, "full", "next"))).toBe(thumb);
  });

  it.each([
    ["a card copy's address", "preview://localhost/a.jpg?v=1&kind=card&priority=rest", "card"],
    ["a display copy's address", "preview://localhost/a.jpg?v=1&kind=display", "display"],
    [
      "a name that only contains card",
      "preview://localhost/kind=card.jpg?v=1&kind=full",
      "display",
    ],
    ["an object URL", "blob:kind=card", "display"],
  ] as const)("reads %s as the %s copy", (_case, url, kind) => {
    expect(copyKindOf(url)).toBe(kind);
  });

  it("tells preview addresses from object URLs, and names the queue by offset", () => {
    expect(isPreviewUrl("preview://localhost/a.jpg?v=1")).toBe(true);
    expect(isPreviewUrl("blob:null/1")).toBe(false);
    expect([0, 1, 2, 3, -1].map(priorityOf)).toEqual(["current", "next", "rest", "rest", "rest"]);
  });
});
