// The session model's transitions as pure functions: each takes the state and returns the
// next one, or the very same object when nothing changes (so observers hear nothing).

import type { CaptureTime } from "../bridge/commands";
import { hasRatings, ratingsBefore } from "./ratings";
import type { Decision, HistoryEntry, Photo, Removal, SidecarHint, Turn } from "./types";

export interface SessionState {
  photos: readonly Photo[];
  index: number;
  history: readonly HistoryEntry[];
  /** Counts culling sessions; a late preview result carries the one it was started for. */
  generation: number;
}

export const initialSession: SessionState = { photos: [], index: 0, history: [], generation: 0 };

/** A new culling session, at `index` (the first photo unless a resumed session says). */
export function setPhotos(state: SessionState, photos: readonly Photo[], index = 0): SessionState {
  const start = Number.isInteger(index) && index >= 0 && index <= photos.length ? index : 0;
  return { photos, index: start, history: [], generation: state.generation + 1 };
}

/**
 * Turns the photo at `position` clockwise by `degrees` more. Not part of the undo history. A
 * photo whose file this window took away keeps its state.
 */
export function rotate(state: SessionState, position: number, degrees: 90 | 270): SessionState {
  if (state.photos[position]?.removed) return state;
  return updatePhoto(state, position, (p) => ({
    ...p,
    turn: (((p.turn ?? 0) + degrees) % 360) as Turn,
  }));
}

/**
 * Forgets every decision, turn, rating and label of the session: the first photo is current and
 * there is nothing to undo. Photos already moved away stay so.
 */
export function startFresh(state: SessionState): SessionState {
  const photos = state.photos.map((p) =>
    p.removed || (p.decision === null && !p.turn && !hasRatings(p))
      ? p
      : { ...p, decision: null, turn: 0 as Turn, stars: 0, label: null },
  );
  return { ...state, photos, index: 0, history: [] };
}

function updatePhoto(
  state: SessionState,
  position: number,
  change: (photo: Photo) => Photo,
): SessionState {
  const photo = state.photos[position];
  if (photo === undefined) {
    return state;
  }
  const photos = state.photos.slice();
  photos[position] = change(photo);
  return { ...state, photos };
}

export function setPhotoUrl(
  state: SessionState,
  position: number,
  url: string,
  displayUrl: string | null = null,
): SessionState {
  return updatePhoto(state, position, (p) => ({
    ...p,
    url,
    displayUrl,
    loading: false,
    error: null,
  }));
}

export function setPhotoError(
  state: SessionState,
  position: number,
  message: string,
): SessionState {
  return updatePhoto(state, position, (p) => ({ ...p, error: message, loading: false }));
}

/** Records why a photo's file is damaged (its picture shows only what decodes). */
export function setPhotoDamage(
  state: SessionState,
  position: number,
  reason: string,
): SessionState {
  return updatePhoto(state, position, (p) => ({ ...p, damage: reason }));
}

export function setPhotoLoading(
  state: SessionState,
  position: number,
  flag: boolean,
): SessionState {
  const photo = state.photos[position];
  if (photo === undefined || photo.loading === flag) {
    return state;
  }
  return updatePhoto(state, position, (p) => ({ ...p, loading: flag }));
}

/** Records the list's small picture, or (null) that none can be made. */
export function setPhotoThumb(
  state: SessionState,
  position: number,
  url: string | null,
): SessionState {
  return updatePhoto(state, position, (p) =>
    url === null ? { ...p, thumbFailed: true } : { ...p, thumbUrl: url },
  );
}

/**
 * Marks the photos whose files this window moved to the Trash or deleted. Their previews go:
 * the files are gone, so nothing of them is shown or read again. Their decisions leave the undo
 * history: an undo must not decide anything about a file that is no longer there.
 */
export function markRemoved(
  state: SessionState,
  positions: readonly number[],
  how: Removal,
): SessionState {
  let next = state;
  for (const position of positions) {
    next = updatePhoto(next, position, (p) => ({
      ...p,
      removed: how,
      url: null,
      displayUrl: null,
      loading: false,
    }));
  }
  const gone = new Set(positions);
  const history = next.history.filter((entry) => !gone.has(entry.index));
  return history.length === next.history.length ? next : { ...next, history };
}

/** Forgets a loaded preview so that its memory can go; the loader makes it again on return. */
export function releasePreview(state: SessionState, position: number): SessionState {
  const photo = state.photos[position];
  if (photo === undefined || photo.url === null) {
    return state;
  }
  return updatePhoto(state, position, (p) => ({
    ...p,
    url: null,
    displayUrl: null,
    loading: false,
  }));
}

/**
 * Decides the current photo and moves on, to `next` (the next photo shown); a photo whose file
 * was taken away takes none.
 */
export function decide(
  state: SessionState,
  value: Decision,
  next: number = state.index + 1,
): SessionState {
  const photo = state.photos[state.index];
  if (photo === undefined || photo.removed) {
    return state;
  }
  const entry: HistoryEntry = { index: state.index, prevDecision: photo.decision };
  const photos = state.photos.slice();
  photos[state.index] = { ...photo, decision: value };
  return { ...state, photos, index: next, history: [...state.history, entry] };
}

export function browse(state: SessionState, position: number): SessionState {
  if (!Number.isInteger(position) || position < 0 || position >= state.photos.length) {
    return state;
  }
  return position === state.index ? state : { ...state, index: position };
}

export function undo(state: SessionState): SessionState {
  const entry = state.history[state.history.length - 1];
  if (entry === undefined) {
    return state;
  }
  const history = state.history.slice(0, -1);
  const next = updatePhoto(state, entry.index, (p) => ({
    ...p,
    decision: entry.prevDecision,
    ...ratingsBefore(entry),
  }));
  return { ...next, history, index: entry.index };
}

export function reset(state: SessionState): SessionState {
  return { photos: [], index: 0, history: [], generation: state.generation + 1 };
}

/** Gives the photos of session `generation` the hints read from their sidecars, by file path. */
export function setSidecarHints(
  state: SessionState,
  generation: number,
  hints: ReadonlyMap<string, SidecarHint>,
): SessionState {
  if (state.generation !== generation || hints.size === 0) return state;
  let changed = false;
  const photos = state.photos.map((photo) => {
    const hint = photo.filePath === null ? undefined : hints.get(photo.filePath);
    if (hint === undefined) return photo;
    changed = true;
    return { ...photo, sidecarHint: hint };
  });
  return changed ? { ...state, photos } : state;
}

/** Sets (or, with null, clears) the sidecar notice of the photos at `filePath`. */
export function setSidecarNotice(
  state: SessionState,
  filePath: string,
  notice: string | null,
): SessionState {
  let changed = false;
  const photos = state.photos.map((photo) => {
    if (photo.filePath !== filePath || (photo.sidecarNotice ?? null) === notice) return photo;
    changed = true;
    return { ...photo, sidecarNotice: notice };
  });
  return changed ? { ...state, photos } : state;
}

/** Gives the photos of session `generation` the capture times read of their files, by path. */
export function setCaptureTimes(
  state: SessionState,
  generation: number,
  times: readonly CaptureTime[],
): SessionState {
  if (state.generation !== generation || times.length === 0) return state;
  const byPath = new Map(times.map((time) => [time.path, time]));
  let changed = false;
  const photos = state.photos.map((photo) => {
    const time = photo.filePath === null ? undefined : byPath.get(photo.filePath);
    if (
      time === undefined ||
      (photo.captureMs === time.captureMs && photo.captureText === time.captureText)
    ) {
      return photo;
    }
    changed = true;
    return { ...photo, captureMs: time.captureMs, captureText: time.captureText };
  });
  return changed ? { ...state, photos } : state;
}
