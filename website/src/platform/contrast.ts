// Contrast of colours as WCAG 2 measures it, for checking that texts and icons read.

export type Rgb = readonly [number, number, number];

function channel(value: number): number {
  const c = value / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function relativeLuminance([r, g, b]: Rgb): number {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

/** From 1 (the same colour) to 21 (black on white). */
export function contrastRatio(a: Rgb, b: Rgb): number {
  const [light, dark] = [relativeLuminance(a), relativeLuminance(b)].sort((x, y) => y - x);
  return (light! + 0.05) / (dark! + 0.05);
}

/** `colour` at `alpha` painted over `backdrop`. */
export function over(colour: Rgb, alpha: number, backdrop: Rgb): Rgb {
  const mix = (i: 0 | 1 | 2) => colour[i] * alpha + backdrop[i] * (1 - alpha);
  return [mix(0), mix(1), mix(2)];
}
