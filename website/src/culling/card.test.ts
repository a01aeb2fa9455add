import { describe, expect, it } from "vitest";
import {
  cardCopyKind,
  cardPicture,
  copyKindFor,
  extensionLabel,
  fitSize,
  frontShadow,
  noteCardBox,
  releaseDecision,
  strengths,
} from "./card";

describe("swipe card", () => {
  it.each([
    [0, 0, 0],
    [-30, 0, 0],
    [30, 0, 0],
    [-31, 0.31, 0],
    [31, 0, 0.31],
    [-100, 1, 0],
    [150, 0, 1],
  ])("a vertical offset of %s gives keep %s and delete %s", (y, keep, del) => {
    expect(strengths(y)).toEqual({ keep, delete: del });
  });

  it.each([
    [-90, null],
    [90, null],
    [-91, "keep"],
    [91, "delete"],
    [0, null],
  ])("a release at %s decides %s", (y, decision) => {
    expect(releaseDecision(y)).toBe(decision);
  });

  it.each([
    [{ w: 2400, h: 1600 }, 90, { w: 600, h: 400 }],
    [{ w: 2400, h: 1600 }, 270, { w: 600, h: 400 }],
    [{ w: 2400, h: 1200 }, 0, { w: 800, h: 400 }],
    [{ w: 1000, h: 600 }, 180, { w: 800, h: 480 }],
  ])("fits %o turned %s° into 800 × 600 as %o", (natural, rotation, drawn) => {
    expect(fitSize(natural, { w: 800, h: 600 }, rotation)).toEqual(drawn);
  });

  it.each([
    [{ w: 1000, h: 600 }, 0, { w: 1600, h: 960 }],
    [{ w: 160, h: 120 }, 0, { w: 1600, h: 1200 }],
    [{ w: 256, h: 144 }, 90, { w: 1200, h: 675 }],
  ])("enlarges a small picture %o turned %s° to fill 1600 × 1200 as %o", (natural, turn, drawn) => {
    expect(fitSize(natural, { w: 1600, h: 1200 }, turn)).toEqual(drawn);
  });

  it.each([
    ["a box the display copy fills", { w: 900, h: 600 }, 1, "blob:display"],
    ["a high-density screen it still fills", { w: 1200, h: 800 }, 2, "blob:display"],
    ["exactly its size", { w: 2400, h: 1600 }, 1, "blob:display"],
    ["a box larger than the copy", { w: 1300, h: 800 }, 2, "blob:full"],
    ["a tall box larger than the copy", { w: 900, h: 2500 }, 1, "blob:full"],
  ])(
    "draws the display copy only where it has a pixel per screen pixel: %s",
    (_, box, ratio, url) => {
      expect(cardPicture("blob:full", "blob:display", box, ratio)).toBe(url);
    },
  );

  it.each([
    ["a box the card copy fills", { w: 800, h: 560 }, 1, "card"],
    ["exactly what it is sure to fill", { w: 1200, h: 700 }, 1, "card"],
    ["a wider box", { w: 1201, h: 700 }, 1, "full"],
    ["the same box on a high-density screen", { w: 800, h: 560 }, 2, "full"],
  ])("draws a card copy only where it has a pixel per screen pixel: %s", (_, box, ratio, drawn) => {
    const card = "preview://localhost/a.nef?v=1&kind=card&priority=current";
    const full = "preview://localhost/a.nef?v=1&kind=full&priority=current";
    expect(cardPicture(full, card, box, ratio)).toBe(drawn === "card" ? card : full);
  });

  it.each([
    [{ w: 848, h: 600 }, 1, "card"],
    [{ w: 1200, h: 900 }, 1, "card"],
    [{ w: 1300, h: 900 }, 1, "display"],
    [{ w: 848, h: 600 }, 1.5, "display"],
  ])("asks the copy that fills a box of %o at %f device pixels: %s", (box, ratio, kind) => {
    expect(copyKindFor(box, ratio)).toBe(kind);
  });

  it("asks for the front card's box once laid out, else for the largest box the window allows", () => {
    // The stage is the window less its two side columns, 432 pixels together.
    expect(cardCopyKind(1, { w: 1280, h: 820 })).toBe("card");
    expect(cardCopyKind(1, { w: 1920, h: 1080 })).toBe("display");
    noteCardBox({ w: 1100, h: 760 });
    expect(cardCopyKind(1, { w: 1920, h: 1080 })).toBe("card");
    expect(cardCopyKind(2, { w: 1920, h: 1080 })).toBe("display");
    noteCardBox(null);
    expect(cardCopyKind(1, { w: 1920, h: 1080 })).toBe("display");
  });

  it("draws the preview itself where there is no display copy, and nothing without a preview", () => {
    expect(cardPicture("blob:full", null, { w: 800, h: 600 }, 1)).toBe("blob:full");
    expect(cardPicture("blob:full", undefined, { w: 800, h: 600 }, 1)).toBe("blob:full");
    expect(cardPicture(null, "blob:display", { w: 800, h: 600 }, 1)).toBeNull();
  });

  it("labels the extension after the last full stop", () => {
    expect(extensionLabel("photo.final.cr3")).toBe("CR3");
    expect(extensionLabel("a.jpg")).toBe("JPG");
  });

  it("adds a glow only for the side being dragged", () => {
    expect(frontShadow(strengths(0))).toBe("var(--card-front-shadow)");
    expect(frontShadow(strengths(-100))).toContain("rgba(34, 197, 94, 0.5)");
    expect(frontShadow(strengths(50))).toContain("rgba(239, 68, 68, 0.25)");
  });
});
