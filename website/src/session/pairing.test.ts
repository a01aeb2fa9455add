import { describe, expect, it } from "vitest";
import { pairBadge, pairRawAndJpeg, stemOf } from "./pairing";

function pairs(names: string[]): string[] {
  return pairRawAndJpeg(names, (name) => name).map((group) =>
    group.companion === null ? group.primary : `${group.primary}+${group.companion}`,
  );
}

describe("pairRawAndJpeg", () => {
  it.each([
    ["a RAW file and its JPEG", ["IMG_1.CR2", "IMG_1.JPG"], ["IMG_1.CR2+IMG_1.JPG"]],
    ["any case of either extension", ["a.nef", "a.JpEg"], ["a.nef+a.JpEg"]],
    ["the JPEG listed first", ["a.jpg", "a.nef"], ["a.nef+a.jpg"]],
    ["a HEIC companion", ["a.dng", "a.heic"], ["a.dng+a.heic"]],
    ["a HEIF companion", ["a.arw", "a.HEIF"], ["a.arw+a.HEIF"]],
    ["JPEG before HEIC in a triple", ["a.heic", "a.jpg", "a.nef"], ["a.heic", "a.nef+a.jpg"]],
    ["two JPEGs: the first pairs", ["a.cr3", "a.jpeg", "a.jpg"], ["a.cr3+a.jpeg", "a.jpg"]],
    ["two RAW files: the first pairs", ["a.cr2", "a.jpg", "a.nef"], ["a.cr2+a.jpg", "a.nef"]],
    ["lone files", ["a.nef", "b.jpg", "c.png"], ["a.nef", "b.jpg", "c.png"]],
    ["stems compared exactly", ["a.nef", "A.jpg", "a .jpg"], ["a.nef", "A.jpg", "a .jpg"]],
    ["a JPEG and a HEIC without RAW", ["a.jpg", "a.heic"], ["a.jpg", "a.heic"]],
    ["a RAW with a TIFF", ["a.nef", "a.tif"], ["a.nef", "a.tif"]],
    ["a stem with dots", ["x.y.nef", "x.y.jpg", "x.jpg"], ["x.y.nef+x.y.jpg", "x.jpg"]],
    ["names without extension", ["nef", "nef.jpg"], ["nef", "nef.jpg"]],
    ["RAW files only", ["a.nef", "a.dng", "b.cr2"], ["a.nef", "a.dng", "b.cr2"]],
  ])("%s", (_case, names, expected) => {
    expect(pairs(names)).toEqual(expected);
  });

  it.each([
    ["the same folder", ["/s/a.nef", "/s/a.jpg"], ["/s/a.nef+/s/a.jpg"]],
    ["different folders", ["/s/a.nef", "/t/a.jpg"], ["/s/a.nef", "/t/a.jpg"]],
    ["a sub-folder", ["/s/a.nef", "/s/jpg/a.jpg"], ["/s/a.nef", "/s/jpg/a.jpg"]],
    [
      "each folder its own pair",
      ["/s/a.nef", "/t/a.nef", "/t/a.jpg", "/s/a.jpg"],
      ["/s/a.nef+/s/a.jpg", "/t/a.nef+/t/a.jpg"],
    ],
  ])("pairs within one folder only: %s", (_case, paths, expected) => {
    const name = (path: string) => path.slice(path.lastIndexOf("/") + 1);
    const folder = (path: string) => path.slice(0, path.lastIndexOf("/"));
    const grouped = pairRawAndJpeg(paths, name, folder).map((group) =>
      group.companion === null ? group.primary : `${group.primary}+${group.companion}`,
    );
    expect(grouped).toEqual(expected);
  });

  it("keeps the order of the primary items", () => {
    expect(pairs(["a.jpg", "b.nef", "a.nef", "b.jpg", "c.jpg"])).toEqual([
      "b.nef+b.jpg",
      "a.nef+a.jpg",
      "c.jpg",
    ]);
  });
});

describe("stemOf and pairBadge", () => {
  it.each([
    ["IMG_0001.CR2", "IMG_0001"],
    ["a.b.c", "a.b"],
    ["noext", "noext"],
    [".hidden", ""],
  ])("stem of %s is %s", (name, stem) => {
    expect(stemOf(name)).toBe(stem);
  });

  it("badges a pair with both extensions, RAW first", () => {
    expect(pairBadge("DSC_1.nef", "DSC_1.jpg")).toBe("NEF+JPG");
  });
});
