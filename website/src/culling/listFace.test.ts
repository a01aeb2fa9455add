import { describe, expect, it } from "vitest";
import { previewUrl, thumbUrlOf } from "../previews/previewUrl";
import { listFace, listPicture } from "./listFace";

describe("listPicture", () => {
  it.each([
    ["the thumbnail once made", { url: "blob:1", thumbUrl: "blob:2" }, "blob:2"],
    [
      "nothing while an in-memory preview waits for its thumbnail",
      { url: "blob:1", thumbUrl: null },
      null,
    ],
    [
      "never the preview's own address",
      {
        url: "preview://localhost/shoot/a.jpg?v=1-2&kind=display&priority=current",
        thumbUrl: null,
      },
      null,
    ],
    ["the kept thumbnail of a released preview", { url: null, thumbUrl: "blob:2" }, "blob:2"],
    ["nothing before the preview loads", { url: null, thumbUrl: null }, null],
  ])("shows %s", (_case, photo, expected) => {
    expect(listPicture(photo)).toBe(expected);
  });
});

describe("listFace", () => {
  const idle = { url: null, loading: false, thumbUrl: null };
  it.each([
    [
      "its thumbnail",
      { ...idle, url: "blob:1", thumbUrl: "blob:2" },
      { kind: "picture", url: "blob:2" },
    ],
    ["a spinner while the preview loads", { ...idle, loading: true }, { kind: "spinner" }],
    ["a spinner while the thumbnail is made", { ...idle, url: "blob:1" }, { kind: "spinner" }],
    [
      "the extension when the thumbnail cannot be made",
      { ...idle, url: "blob:1", thumbFailed: true },
      { kind: "extension" },
    ],
    ["the extension when the preview failed or is not loaded", idle, { kind: "extension" }],
    [
      "the removal of a file taken away, never its picture",
      { ...idle, url: "blob:1", thumbUrl: "blob:2", removed: "deleted" as const },
      { kind: "removed", how: "deleted" },
    ],
  ])("shows %s", (_case, photo, expected) => {
    expect(listFace(photo)).toEqual(expected);
  });
});

describe("listFace of a listed photo", () => {
  const listedPhoto = {
    url: null,
    loading: false,
    thumbUrl: null,
    filePath: "/shoot/DSC_0001.NEF",
    fileSize: 1000,
    file: { modifiedNs: "5" },
    error: null,
  };
  const address = "preview://localhost/shoot/DSC_0001.NEF?v=1000-5&kind=thumb&priority=rest";

  it.each([
    ["asks the backend for the row picture of a row in view", listedPhoto, true, address],
    ["waits while the list may not ask yet", listedPhoto, false, null],
    ["waits while the preview itself loads", { ...listedPhoto, loading: true }, true, null],
    ["gives up on a preview that failed", { ...listedPhoto, error: "bad" }, true, null],
    ["gives up on a thumbnail that failed", { ...listedPhoto, thumbFailed: true }, true, null],
  ])("%s", (_case, photo, listed, expected) => {
    const face = listFace(photo, listed);
    expect(face.kind === "picture" ? face.url : null).toBe(expected);
  });

  it("is the very address the loader gives the row once the card painted", () => {
    const card = previewUrl(
      "/shoot/DSC_0001.NEF",
      { size: 1000, mtime: "5" },
      "display",
      "current",
    );
    expect(thumbUrlOf(card)).toBe(address);
  });
});
