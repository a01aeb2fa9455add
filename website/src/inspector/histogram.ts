// Histogram counting, clipping figures and the curve path of the inspector.

import { roundAway } from "./rounding";

export const SAMPLE_SIZE = 400;
export const SAMPLE_COUNT = SAMPLE_SIZE * SAMPLE_SIZE;
export const CHART_WIDTH = 256;
export const CHART_HEIGHT = 88;

export interface Histogram {
  r: number[];
  g: number[];
  b: number[];
}

export interface ChannelClip {
  unexp: number;
  ovexp: number;
  oecorr: number;
}

export interface ClipStats {
  r: ChannelClip;
  g: ChannelClip;
  b: ChannelClip;
}

export const UNEXP_WARNING = 10;
export const OVEXP_WARNING = 0.05;

/** Counts the red, green and blue values of RGBA pixels; alpha is ignored. */
export function countChannels(rgba: Uint8ClampedArray | Uint8Array): Histogram {
  const r = new Array<number>(256).fill(0);
  const g = new Array<number>(256).fill(0);
  const b = new Array<number>(256).fill(0);
  for (let i = 0; i + 3 < rgba.length; i += 4) {
    r[rgba[i]!]! += 1;
    g[rgba[i + 1]!]! += 1;
    b[rgba[i + 2]!]! += 1;
  }
  return { r, g, b };
}

function bandPercent(counts: readonly number[], from: number, to: number): number {
  let sum = 0;
  for (let v = from; v <= to; v += 1) sum += counts[v] ?? 0;
  return (sum / SAMPLE_COUNT) * 100;
}

export function channelClip(counts: readonly number[]): ChannelClip {
  return {
    unexp: bandPercent(counts, 0, 14),
    ovexp: bandPercent(counts, 252, 255),
    oecorr: bandPercent(counts, 240, 255),
  };
}

export function clipStats(h: Histogram): ClipStats {
  return { r: channelClip(h.r), g: channelClip(h.g), b: channelClip(h.b) };
}

/** A percentage for the clipping table; thresholds compare the unrounded value. */
export function formatPercent(v: number): string {
  if (v < 0.001) return "<0.001%";
  if (v < 0.1) return `${roundAway(v, 3)}%`;
  if (v < 10) return `${roundAway(v, 2)}%`;
  return `${roundAway(v, 1)}%`;
}

export function curveY(v: number, max: number): number {
  if (v <= 0) return CHART_HEIGHT;
  return CHART_HEIGHT - (Math.log10((v / max) * 100 + 1) / Math.log10(101)) * CHART_HEIGHT;
}

export function histogramMax(h: Histogram): number {
  let max = 1;
  for (const list of [h.r, h.g, h.b]) for (const v of list) if (v > max) max = v;
  return max;
}

function oneDecimal(n: number): string {
  const rounded = Math.round(n * 10) / 10;
  return String(Object.is(rounded, -0) ? 0 : rounded);
}

/** Closed SVG path of one channel over the 256 × 88 drawing space. */
export function curvePath(counts: readonly number[], max: number): string {
  const parts = [`M0,${CHART_HEIGHT}`];
  for (let t = 0; t < 256; t += 1) {
    parts.push(
      `L${oneDecimal((t / 255) * CHART_WIDTH)},${oneDecimal(curveY(counts[t] ?? 0, max))}`,
    );
  }
  parts.push(`L${CHART_WIDTH},${CHART_HEIGHT}`, "Z");
  return parts.join(" ");
}
