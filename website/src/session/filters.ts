// The photo list's filters: which photos they let through, their counts, where the cursor goes
// when they change, the next undecided photo, and the filter as it is saved with the session.

import { sequenceOf, type Sequence } from "./sequence";
import type { ColorLabel, Photo } from "./types";

export type DecisionFilter = "all" | "undecided" | "keeps" | "favourites" | "rejected";

export const decisionFilters: readonly { value: DecisionFilter; text: string }[] = [
  { value: "all", text: "All" },
  { value: "undecided", text: "Undecided" },
  { value: "keeps", text: "Keeps" },
  { value: "favourites", text: "Favourites" },
  { value: "rejected", text: "Rejected" },
];

export const colorLabels: readonly ColorLabel[] = ["red", "yellow", "green", "blue"];

export const maxStars = 5;

export interface PhotoFilter {
  decision: DecisionFilter;
  /** The fewest stars a photo must have; 0 for any. */
  minStars: number;
  /** A photo must carry one of these labels; none chosen lets every photo through. */
  labels: readonly ColorLabel[];
}

export const showAll: PhotoFilter = { decision: "all", minStars: 0, labels: [] };

type Filtered = Pick<Photo, "decision" | "removed" | "stars" | "label">;

export function isFiltering(filter: PhotoFilter): boolean {
  return filter.decision !== "all" || filter.minStars > 0 || filter.labels.length > 0;
}

const decisionOf: Record<DecisionFilter, (photo: Filtered) => boolean> = {
  all: () => true,
  undecided: (p) => p.decision === null,
  keeps: (p) => p.decision === "keep",
  favourites: (p) => p.decision === "star",
  rejected: (p) => p.decision === "delete",
};

/** Whether the filter lets the photo through; a photo moved away never passes a filter. */
export function matches(photo: Filtered, filter: PhotoFilter): boolean {
  if (!isFiltering(filter)) return true;
  if (photo.removed) return false;
  if (!decisionOf[filter.decision](photo)) return false;
  if ((photo.stars ?? 0) < filter.minStars) return false;
  return filter.labels.length === 0 || (photo.label != null && filter.labels.includes(photo.label));
}

export interface FilterCounts {
  decision: Record<DecisionFilter, number>;
  /** `atLeast[k]`: the photos with k stars or more (`atLeast[0]`: every photo). */
  atLeast: number[];
  labels: Record<ColorLabel, number>;
}

/** Each filter's count over the whole session, leaving out the photos moved away. */
export function countFilters(photos: readonly Filtered[]): FilterCounts {
  const decision: Record<DecisionFilter, number> = {
    all: 0,
    undecided: 0,
    keeps: 0,
    favourites: 0,
    rejected: 0,
  };
  const exactly = new Array<number>(maxStars + 1).fill(0);
  const labels: Record<ColorLabel, number> = { red: 0, yellow: 0, green: 0, blue: 0 };
  for (const photo of photos) {
    if (photo.removed) continue;
    decision.all += 1;
    if (photo.decision === null) decision.undecided += 1;
    else if (photo.decision === "keep") decision.keeps += 1;
    else if (photo.decision === "star") decision.favourites += 1;
    else decision.rejected += 1;
    const stars = Math.min(Math.max(photo.stars ?? 0, 0), maxStars);
    exactly[stars] = (exactly[stars] ?? 0) + 1;
    if (photo.label != null) labels[photo.label] += 1;
  }
  const atLeast = exactly.slice();
  for (let k = maxStars - 1; k >= 0; k--) atLeast[k] = (atLeast[k] ?? 0) + (atLeast[k + 1] ?? 0);
  return { decision, atLeast, labels };
}

/**
 * The photos shown, in `order`: those the filter lets through, and the photo at `current` even
 * when it no longer does (it stops matching once decided, and never vanishes under the cursor;
 * it goes once the user moves on). `current` null shows no such photo.
 */
export function filteredSequence(
  photos: readonly Filtered[],
  order: readonly number[],
  filter: PhotoFilter,
  current: number | null,
): Sequence {
  if (!isFiltering(filter)) return sequenceOf(order, photos.length);
  const shown: number[] = [];
  for (const position of order) {
    const photo = photos[position];
    if (position === current || (photo !== undefined && matches(photo, filter))) {
      shown.push(position);
    }
  }
  return sequenceOf(shown, photos.length);
}

/**
 * Where the cursor goes when the filter becomes `filter`: the current photo when it passes,
 * else the nearest one in `order` that does (the later one of two as near); the end stays the
 * end while any photo passes. Null when none does.
 */
export function landingPosition(
  photos: readonly Filtered[],
  order: readonly number[],
  filter: PhotoFilter,
  current: number,
): number | null {
  const passes = (position: number | undefined) =>
    position !== undefined && photos[position] !== undefined && matches(photos[position], filter);
  const here = order.indexOf(current);
  if (current >= photos.length || here < 0) {
    return order.some(passes) ? current : null;
  }
  for (let step = 0; step < order.length; step++) {
    const after = order[here + step];
    if (passes(after)) return after!;
    const before = order[here - step];
    if (passes(before)) return before!;
  }
  return null;
}

function isUndecided(photo: Filtered | undefined): boolean {
  return photo !== undefined && !photo.removed && photo.decision === null;
}

/**
 * The next undecided photo shown after `position`, wrapping once to the start and back to
 * `position` itself; from the end the search starts at the first photo. Null when none is left.
 */
export function nextUndecided(
  photos: readonly Filtered[],
  sequence: Sequence,
  position: number,
): number | null {
  const { positions } = sequence;
  const rank = sequence.rankOf(position);
  const start = rank < 0 || rank >= positions.length ? 0 : rank + 1;
  for (let step = 0; step < positions.length; step++) {
    const candidate = positions[(start + step) % positions.length]!;
    if (isUndecided(photos[candidate])) return candidate;
  }
  return null;
}

/**
 * Where a session that has just opened starts in the order shown: its first undecided photo,
 * else its first photo; null when nothing is shown.
 */
export function openingPlace(photos: readonly Filtered[], sequence: Sequence): number | null {
  const first = sequence.positions.find((position) => isUndecided(photos[position]));
  return first ?? sequence.positions[0] ?? null;
}

export type AfterDecision = "next" | "undecided";

/**
 * Where the cursor goes once the photo at `position` is decided: the next photo shown, or the
 * next undecided one other than it (the end when none is left).
 */
export function positionAfterDecision(
  photos: readonly Filtered[],
  sequence: Sequence,
  position: number,
  after: AfterDecision,
): number {
  const rank = sequence.rankOf(position);
  if (after === "next" || rank < 0) {
    return rank < 0 ? position + 1 : sequence.positionAt(rank + 1);
  }
  const next = nextUndecided(photos, sequence, position);
  return next === null || next === position ? sequence.total : next;
}

const savedViewVersion = 1;

/** The filter as the session saves it. */
export function viewText(filter: PhotoFilter): string {
  return JSON.stringify({
    version: savedViewVersion,
    decision: filter.decision,
    minStars: filter.minStars,
    labels: filter.labels,
  });
}

const isDecisionFilter = (value: unknown): value is DecisionFilter =>
  decisionFilters.some((choice) => choice.value === value);
const isColorLabel = (value: unknown): value is ColorLabel =>
  colorLabels.includes(value as ColorLabel);

/** The filter a session saved; anything else (no view, damaged or older text) shows all. */
export function parseView(text: string | null | undefined): PhotoFilter {
  if (typeof text !== "string") return showAll;
  let saved: unknown;
  try {
    saved = JSON.parse(text);
  } catch {
    return showAll;
  }
  if (typeof saved !== "object" || saved === null) return showAll;
  const { version, decision, minStars, labels } = saved as Record<string, unknown>;
  const valid =
    version === savedViewVersion &&
    isDecisionFilter(decision) &&
    Number.isInteger(minStars) &&
    (minStars as number) >= 0 &&
    (minStars as number) <= maxStars &&
    Array.isArray(labels) &&
    labels.every(isColorLabel);
  if (!valid) return showAll;
  // Kept in the bar's order, each once.
  const chosen = colorLabels.filter((label) => labels.includes(label));
  return { decision, minStars: minStars as number, labels: chosen };
}
