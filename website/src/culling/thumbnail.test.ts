import { describe, expect, it } from "vitest";
import { assetUrl } from "./assetUrl";
import { listFace, listPicture } from "./thumbnail";

describe("listPicture", () => {
  const file = assetUrl("/shoot/a.jpg");
  it.each([
    ["the thumbnail once made", { url: "blob:1", thumbUrl: "blob:2" }, "blob:2"],
    [
      "nothing while an in-memory preview waits for its thumbnail",
      { url: "blob:1", thumbUrl: null },
      null,
    ],
    ["a file address, which has no thumbnail", { url: file, thumbUrl: null }, file],
    ["the kept thumbnail of a released preview", { url: null, thumbUrl: "blob:2" }, "blob:2"],
    ["nothing before the preview loads", { url: null, thumbUrl: null }, null],
  ])("shows %s", (_case, photo, expected) => {
    expect(listPicture(photo)).toBe(expected);
  });
});

describe("listFace", () => {
  const file = assetUrl("/shoot/a.jpg");
  const idle = { url: null, loading: false, thumbUrl: null };
  it.each([
    [
      "its thumbnail",
      { ...idle, url: "blob:1", thumbUrl: "blob:2" },
      { kind: "picture", url: "blob:2" },
    ],
    ["its file", { ...idle, url: file }, { kind: "picture", url: file }],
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
      { ...idle, url: file, removed: "deleted" as const },
      { kind: "removed", how: "deleted" },
    ],
  ])("shows %s", (_case, photo, expected) => {
    expect(listFace(photo)).toEqual(expected);
  });
});
