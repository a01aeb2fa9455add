// What the histogram body shows when it has no figures to draw, and when it draws them.

import type { Photo, Removal } from "../session/types";

export type HistogramFace =
  { kind: "figures" } | { kind: "spinner" } | { kind: "none" } | { kind: "removed"; how: Removal };

/** The url whose measurement ended last, and whether it gave figures. */
export interface MeasureOutcome {
  url: string;
  ok: boolean;
}

/**
 * The histogram's face for the current photo. Figures once there are some (those of the
 * previous preview stay while the next one is measured); a spinner while the photo's preview
 * is loading, about to load, or loaded and not yet measured; "No image loaded" only for a
 * photo without a preview: none current, a failed preview, or one whose pixels cannot be read.
 */
export function histogramFace(
  photo: Pick<Photo, "url" | "loading" | "error" | "removed"> | null | undefined,
  measuredUrl: string | null,
  hasFigures: boolean,
  outcome: MeasureOutcome | null,
): HistogramFace {
  if (!photo) return { kind: "none" };
  if (photo.removed) return { kind: "removed", how: photo.removed };
  if (hasFigures) return { kind: "figures" };
  if (photo.loading) return { kind: "spinner" };
  if (photo.error !== null) return { kind: "none" };
  const failed = measuredUrl !== null && outcome?.url === measuredUrl && !outcome.ok;
  return { kind: failed ? "none" : "spinner" };
}
