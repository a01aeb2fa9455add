import { describe, expect, it } from "vitest";
import { photoFormats } from "../session/formats";
import { chooserAccept, itemsFromFiles } from "./intake";

/** Every extension of the table as a camera or a phone may write it: lower and upper case. */
const tableExtensions = photoFormats.flatMap((format) =>
  format.extensions.flatMap((extension) => [`.${extension}`, `.${extension.toUpperCase()}`]),
);

describe("the file chooser", () => {
  const accepted = chooserAccept.split(",");

  it("offers every extension of the table in lower and upper case", () => {
    expect(tableExtensions.length).toBeGreaterThanOrEqual(70);
    for (const extension of tableExtensions) expect(accepted).toContain(extension);
  });

  it("offers the extensions that went missing before", () => {
    for (const extension of [".sr2", ".srf", ".3fr", ".mef", ".mrw", ".erf", ".heif", ".HEIF"]) {
      expect(accepted).toContain(extension);
    }
  });

  it("offers images by type too, and nothing outside the table", () => {
    expect(accepted[0]).toBe("image/*");
    expect(accepted.slice(1).sort()).toEqual([...tableExtensions].sort());
  });
});

describe("itemsFromFiles", () => {
  it("keeps a chosen file of every table extension, even without a type", () => {
    const files = tableExtensions.map((extension) => new File(["x"], `IMG_1${extension}`));
    expect(itemsFromFiles(files).map((item) => item.name)).toEqual(files.map((file) => file.name));
  });

  it("keeps images by their type and leaves other files out", () => {
    const files = [
      new File(["x"], "scan.gif", { type: "image/gif" }),
      new File(["x"], "GOPR0024.GPR"),
      new File(["x"], "notes.txt", { type: "text/plain" }),
      new File(["x"], "IMG_1.NEF.xmp"),
    ];
    expect(itemsFromFiles(files).map((item) => item.name)).toEqual(["scan.gif"]);
  });
});
