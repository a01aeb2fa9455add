// The session model's transitions as pure functions: each takes the state and returns the
// next one, or the very same object when nothing changes (so observers hear nothing).

import type { Decision, HistoryEntry, Photo } from "./types";

export interface SessionState {
  photos: readonly Photo[];
  index: number;
  history: readonly HistoryEntry[];
  /** Counts culling sessions; a late preview result carries the one it was started for. */
  generation: number;
}

export const initialSession: SessionState = { photos: [], index: 0, history: [], generation: 0 };

export function setPhotos(state: SessionState, photos: readonly Photo[]): SessionState {
  return { photos, index: 0, history: [], generation: state.generation + 1 };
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

export function setPhotoThumb(state: SessionState, position: number, url: string): SessionState {
  return updatePhoto(state, position, (p) => ({ ...p, thumbUrl: url }));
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

export function decide(state: SessionState, value: Decision): SessionState {
  const photo = state.photos[state.index];
  if (photo === undefined) {
    return state;
  }
  const entry: HistoryEntry = { index: state.index, prevDecision: photo.decision };
  const photos = state.photos.slice();
  photos[state.index] = { ...photo, decision: value };
  return { ...state, photos, index: state.index + 1, history: [...state.history, entry] };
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
  const next = updatePhoto(state, entry.index, (p) => ({ ...p, decision: entry.prevDecision }));
  return { ...next, history, index: entry.index };
}

export function reset(state: SessionState): SessionState {
  return { photos: [], index: 0, history: [], generation: state.generation + 1 };
}
