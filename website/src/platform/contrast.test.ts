/// <reference types="node" />
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { contrastRatio, over, type Rgb } from "./contrast";

const tokens = readFileSync(new URL("../styles/tokens.css", import.meta.url), "utf8");

/** The "r g b" tokens of one theme's block, the light one over the dark defaults. */
function theme(name: "dark" | "light"): Record<string, Rgb> {
  const block = (selector: string) => {
    const at = tokens.indexOf(selector);
    const body = tokens.slice(tokens.indexOf("{", at) + 1, tokens.indexOf("}", at));
    const found: Record<string, Rgb> = {};
    for (const [, token, r, g, b] of body.matchAll(/--([\w-]+):\s*(\d+) (\d+) (\d+);/g)) {
      found[token!] = [Number(r), Number(g), Number(b)];
    }
    return found;
  };
  const dark = block(":root {");
  return name === "dark" ? dark : { ...dark, ...block(':root[data-theme="light"]') };
}

// The rotate buttons' tint, as workspace.css paints it.
const rotateTint: Rgb = [160, 160, 192];

describe("contrast", () => {
  it("measures the known extremes", () => {
    expect(contrastRatio([0, 0, 0], [255, 255, 255])).toBeCloseTo(21, 5);
    expect(contrastRatio([119, 119, 119], [255, 255, 255])).toBeCloseTo(4.48, 2);
  });

  it.each(["dark", "light"] as const)(
    "%s theme: the rotate icons and the histogram's labels read at 3:1 or more",
    (name) => {
      const t = theme(name);
      const button = over(rotateTint, 0.15, t.bg!);
      expect(contrastRatio(t["on-rotate"]!, button)).toBeGreaterThanOrEqual(3);
      expect(contrastRatio(t.muted!, t.bg!)).toBeGreaterThanOrEqual(3);
    },
  );

  it("the light theme's old white rotate icons and faint labels did not", () => {
    const t = theme("light");
    expect(contrastRatio([255, 255, 255], over(rotateTint, 0.15, t.bg!))).toBeLessThan(3);
    expect(contrastRatio(t.faint!, t.bg!)).toBeLessThan(3);
  });
});
