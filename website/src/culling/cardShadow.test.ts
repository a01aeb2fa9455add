// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import {
  cardShadow,
  installCardShadows,
  shadowOutset,
  shadowPicturesAttribute,
  shadowSlices,
} from "./cardShadow";

describe("card shadow picture", () => {
  afterEach(() => {
    document.documentElement.removeAttribute(shadowPicturesAttribute);
    document.documentElement.removeAttribute("style");
  });

  it("reaches as far as the blur beyond each side, moved down by the offset", () => {
    expect(shadowOutset.top + shadowOutset.bottom).toBe(2 * cardShadow.blur);
    expect(shadowOutset.bottom - shadowOutset.top).toBe(2 * cardShadow.offsetY);
    expect(shadowOutset.left).toBe(cardShadow.blur);
    expect(shadowOutset.right).toBe(cardShadow.blur);
  });

  it("cuts each side past the rounded corner and the whole blur, where it no longer changes", () => {
    // A blur of radius b is a Gaussian of deviation b / 2, which fades out by 3 deviations.
    const fade = 1.5 * cardShadow.blur;
    const outsets = [shadowOutset.top, shadowOutset.right, shadowOutset.bottom, shadowOutset.left];
    const intoCard = shadowSlices().map((slice, side) => slice - (outsets[side] ?? 0));
    expect(intoCard).toHaveLength(4);
    for (const reach of intoCard) {
      expect(reach).toBeGreaterThanOrEqual(cardShadow.cornerRadius + fade + cardShadow.offsetY);
    }
  });

  it("leaves the box-shadows in place where the page cannot draw on a canvas", () => {
    const root = document.documentElement;
    const missingContext = {
      ...document,
      documentElement: root,
      createElement: () => ({ getContext: () => null }),
    } as unknown as Document;
    expect(installCardShadows(missingContext)).toBe(false);
    expect(root.hasAttribute(shadowPicturesAttribute)).toBe(false);
    expect(root.style.getPropertyValue("--card-shadow-back")).toBe("");
  });
});
