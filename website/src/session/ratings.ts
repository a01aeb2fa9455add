// Star ratings and colour labels of the session's photos, as pure transitions of the session
// state like those of model.ts. Each change is one step of the undo history, as a decision is;
// unlike a decision it leaves the position where it is.

import type { SessionState } from "./model";
import type { ColorLabel, HistoryEntry, Photo } from "./types";

export const colorLabels: readonly ColorLabel[] = ["red", "yellow", "green", "blue"];

/** How labels are named in texts and in XMP sidecars. */
export const labelNames: Record<ColorLabel, string> = {
  red: "Red",
  yellow: "Yellow",
  green: "Green",
  blue: "Blue",
};

export const maxStars = 5;

/** True for a whole number of stars from 0 to 5. */
export function isStars(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= maxStars;
}

export function isColorLabel(value: unknown): value is ColorLabel {
  return typeof value === "string" && (colorLabels as readonly string[]).includes(value);
}

/** The photo's stars; anything that is not 0–5 counts as none. */
export function starsOf(photo: Pick<Photo, "stars">): number {
  return isStars(photo.stars) ? photo.stars : 0;
}

export function labelOf(photo: Pick<Photo, "label">): ColorLabel | null {
  return isColorLabel(photo.label) ? photo.label : null;
}

/** True when the photo carries stars or a label. */
export function hasRatings(photo: Pick<Photo, "stars" | "label">): boolean {
  return starsOf(photo) > 0 || labelOf(photo) !== null;
}

/** True when any of the photos has stars. */
export function anyStars(photos: readonly Pick<Photo, "stars">[]): boolean {
  return photos.some((photo) => starsOf(photo) > 0);
}

/** Replaces the current photo and records how to undo it; nothing without a current photo. */
function changeCurrent(
  state: SessionState,
  change: (photo: Photo) => { photo: Photo; undo: HistoryEntry } | null,
): SessionState {
  const photo = state.photos[state.index];
  if (photo === undefined || photo.removed) return state;
  const changed = change(photo);
  if (changed === null) return state;
  const photos = state.photos.slice();
  photos[state.index] = changed.photo;
  return { ...state, photos, history: [...state.history, changed.undo] };
}

/**
 * Gives the current photo `stars` (0 clears them). Stars make an undecided or rejected photo a
 * keep; a keep or a favourite stays what it is, and clearing the stars leaves the decision.
 */
export function rate(state: SessionState, stars: number): SessionState {
  if (!isStars(stars)) return state;
  return changeCurrent(state, (photo) => {
    const before = starsOf(photo);
    const decision =
      stars > 0 && (photo.decision === null || photo.decision === "delete")
        ? "keep"
        : photo.decision;
    if (stars === before && decision === photo.decision) return null;
    return {
      photo: { ...photo, stars, decision },
      undo: { index: state.index, prevDecision: photo.decision, prevStars: before },
    };
  });
}

/** Gives the current photo `label`, or takes it away when the photo has that label already. */
export function toggleLabel(state: SessionState, label: ColorLabel): SessionState {
  if (!isColorLabel(label)) return state;
  return changeCurrent(state, (photo) => {
    const before = labelOf(photo);
    return {
      photo: { ...photo, label: before === label ? null : label },
      undo: { index: state.index, prevDecision: photo.decision, prevLabel: before },
    };
  });
}

/** The stars and label an undo of `entry` gives back; nothing for an entry that left them. */
export function ratingsBefore(entry: HistoryEntry): Pick<Photo, "stars" | "label"> {
  const before: Pick<Photo, "stars" | "label"> = {};
  if (entry.prevStars !== undefined) before.stars = entry.prevStars;
  if (entry.prevLabel !== undefined) before.label = entry.prevLabel;
  return before;
}

/** "★★★" and "☆☆" of three stars: the filled ones and the empty ones, drawn apart. */
export function starGlyphs(stars: number): { filled: string; empty: string } {
  const count = isStars(stars) ? stars : 0;
  return { filled: "★".repeat(count), empty: "☆".repeat(maxStars - count) };
}

/** "3 stars", "1 star". */
export function starsTitle(stars: number): string {
  return stars === 1 ? "1 star" : `${stars} stars`;
}
