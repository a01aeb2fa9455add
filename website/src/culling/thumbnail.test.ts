import { describe, expect, it } from "vitest";
import { assetUrl } from "./assetUrl";
import { listPicture } from "./thumbnail";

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
