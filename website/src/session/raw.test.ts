import { describe, expect, it } from "vitest";
import { photoFormats } from "./formats";
import { isRawFile, rawExtensions } from "./raw";

describe("RAW extensions", () => {
  it.each([
    ["Canon_EOS-D30_CRW.CRW", true],
    ["Kodak_DC50_RAW_KODAK_DC50.KDC", true],
    ["P1000.RAW", true],
    ["DSC_1.SR2", true],
    ["GOPR0024.GPR", false],
    ["IMG_1.HEIF", false],
    ["notes.txt", false],
  ])("%s is RAW: %s", (name, raw) => {
    expect(isRawFile(name)).toBe(raw);
  });

  it("are the table's RAW rows, each a RAW file in either case, and no other row's", () => {
    expect(rawExtensions.length).toBeGreaterThan(20);
    for (const format of photoFormats) {
      for (const extension of format.extensions) {
        const raw = format.kind === "raw";
        expect(isRawFile(`a.${extension}`), extension).toBe(raw);
        expect(isRawFile(`A.${extension.toUpperCase()}`), extension).toBe(raw);
        expect(rawExtensions.includes(`.${extension}`), extension).toBe(raw);
      }
    }
  });
});
