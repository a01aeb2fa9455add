// Decimal rounding of doubles with exact ties going away from zero.

/**
 * `v` with `decimals` places, rounded on the exact binary value of v, ties away from zero.
 * toFixed with many places yields the exact decimal digits of the double; the first digit
 * after the kept ones decides.
 */
export function roundAway(v: number, decimals: number): string {
  // 40 extra digits are enough to tell an exact tie from a near one for any double.
  const exact = Math.abs(v).toFixed(Math.min(100, decimals + 40));
  const [intPart, frac = ""] = exact.split(".");
  const roundUp = (frac[decimals] ?? "0") >= "5";
  const scaled = BigInt(`${intPart}${frac.slice(0, decimals)}`) + (roundUp ? 1n : 0n);
  const text = scaled.toString().padStart(decimals + 1, "0");
  const whole = text.slice(0, text.length - decimals);
  const sign = v < 0 && scaled !== 0n ? "-" : "";
  return decimals > 0 ? `${sign}${whole}.${text.slice(text.length - decimals)}` : `${sign}${whole}`;
}
