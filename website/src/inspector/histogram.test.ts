import { describe, expect, it } from "vitest";
import {
  channelClip,
  countChannels,
  curvePath,
  curveY,
  formatPercent,
  histogramMax,
  OVEXP_WARNING,
  SAMPLE_COUNT,
  UNEXP_WARNING,
} from "./histogram";

function solid(r: number, g: number, b: number, a = 255): Uint8ClampedArray {
  const px = new Uint8ClampedArray(SAMPLE_COUNT * 4);
  for (let i = 0; i < px.length; i += 4) px.set([r, g, b, a], i);
  return px;
}

/** A channel list with `n` samples at value v and the rest at 128. */
function channelWith(v: number, n: number): number[] {
  const c = new Array<number>(256).fill(0);
  c[v] = n;
  c[128] = SAMPLE_COUNT - n;
  return c;
}

describe("formatPercent", () => {
  it.each([
    [0, "<0.001%"],
    [0.000999, "<0.001%"],
    [0.001, "0.001%"],
    [0.0625, "0.063%"], // 100 samples: an exact tie goes away from zero
    [0.05, "0.050%"],
    [0.0999999, "0.100%"], // below 0.1 unrounded: three decimals
    [0.1, "0.10%"],
    [0.125, "0.13%"],
    [9.999, "10.00%"], // below 10 unrounded: two decimals
    [10, "10.0%"],
    [0.25 * 100, "25.0%"],
    [100, "100.0%"],
  ])("%s → %s", (v, text) => {
    expect(formatPercent(v)).toBe(text);
  });

  it("rounds the exact double: 1.005 is stored below the tie", () => {
    expect(formatPercent(1.005)).toBe("1.00%");
  });
});

describe("counting and clipping", () => {
  it("a black preview is all under-exposed; transparent pixels count as black", () => {
    const h = countChannels(solid(0, 0, 0, 0));
    expect(h.r[0]).toBe(SAMPLE_COUNT);
    expect(h.g[0]).toBe(SAMPLE_COUNT);
    const clip = channelClip(h.b);
    expect(clip).toEqual({ unexp: 100, ovexp: 0, oecorr: 0 });
    expect(formatPercent(clip.unexp)).toBe("100.0%");
    expect(formatPercent(clip.ovexp)).toBe("<0.001%");
  });

  it("a white preview is all over-exposed", () => {
    const clip = channelClip(countChannels(solid(255, 255, 255)).g);
    expect(clip).toEqual({ unexp: 0, ovexp: 100, oecorr: 100 });
  });

  it("channels are counted separately", () => {
    const h = countChannels(solid(10, 245, 253));
    expect(channelClip(h.r).unexp).toBe(100);
    expect(channelClip(h.g)).toEqual({ unexp: 0, ovexp: 0, oecorr: 100 });
    expect(channelClip(h.b).ovexp).toBe(100);
  });

  it.each([
    [14, 16000, "unexp", 10, false],
    [14, 16001, "unexp", 10.000625, true],
    [252, 80, "ovexp", 0.05, false],
    [255, 81, "ovexp", 0.050625, true],
  ] as const)("value %i × %i gives %s %f, warning %s", (v, n, key, percent, warn) => {
    const clip = channelClip(channelWith(v, n));
    expect(clip[key]).toBeCloseTo(percent, 10);
    const threshold = key === "unexp" ? UNEXP_WARNING : OVEXP_WARNING;
    expect(clip[key] > threshold).toBe(warn);
  });

  it("80 samples read 0.050%, 81 read 0.051%", () => {
    expect(formatPercent(channelClip(channelWith(252, 80)).ovexp)).toBe("0.050%");
    expect(formatPercent(channelClip(channelWith(252, 81)).ovexp)).toBe("0.051%");
    expect(formatPercent(channelClip(channelWith(245, 100)).oecorr)).toBe("0.063%");
  });

  it("band edges: 15 is not under-exposed, 240 is near-clipping, 251 is not over-exposed", () => {
    expect(channelClip(channelWith(15, 1000)).unexp).toBe(0);
    expect(channelClip(channelWith(240, 1000)).oecorr).toBeCloseTo(0.625, 10);
    expect(channelClip(channelWith(251, 1000)).ovexp).toBe(0);
  });
});

describe("curve path", () => {
  it("log height: max at the top, a hundredth near 15 %, zero on the baseline", () => {
    expect(curveY(1000, 1000)).toBe(0);
    expect(curveY(0, 1000)).toBe(88);
    expect((88 - curveY(10, 1000)) / 88).toBeCloseTo(Math.log10(2) / Math.log10(101), 12);
    expect((88 - curveY(100, 1000)) / 88).toBeCloseTo(Math.log10(11) / Math.log10(101), 12);
  });

  it("starts and ends on the baseline and spikes at the left for black", () => {
    const h = countChannels(solid(0, 0, 0));
    const max = histogramMax(h);
    expect(max).toBe(SAMPLE_COUNT);
    const path = curvePath(h.r, max);
    const points = path.split(" ");
    expect(points[0]).toBe("M0,88");
    expect(points[1]).toBe("L0,0");
    expect(points[2]).toBe("L1,88");
    expect(points[256]).toBe("L256,88");
    expect(points.at(-2)).toBe("L256,88");
    expect(points.at(-1)).toBe("Z");
    expect(points).toHaveLength(259);
  });

  it("x coordinates are t/255×256 rounded to one decimal; max is at least 1", () => {
    const empty = new Array<number>(256).fill(0);
    expect(histogramMax({ r: empty, g: empty, b: empty })).toBe(1);
    const points = curvePath(empty, 1).split(" ");
    expect(points[2]).toBe("L1,88");
    expect(points[129]).toBe("L128.5,88");
  });

  it("one max serves all channels", () => {
    const r = channelWith(200, 100);
    const g = channelWith(200, 1000);
    const max = histogramMax({ r, g, b: r });
    expect(max).toBe(SAMPLE_COUNT - 100);
  });
});
