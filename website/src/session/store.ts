// SessionStore: the one culling session of the window. Every view reads it through
// `useSessionStore`; only the actions below change it.

import { create } from "zustand";
import type { CaptureTime } from "../bridge/commands";
import * as model from "./model";
import type { SessionState } from "./model";
import * as ratings from "./ratings";
import type { ColorLabel, Decision, Photo, Removal, SidecarHint } from "./types";

export type {
  ColorLabel,
  Decision,
  DecisionCounts,
  HistoryEntry,
  IntakeItem,
  Photo,
  Removal,
  SidecarHint,
  SourceFile,
  Turn,
} from "./types";
export { buildPhotos, countDecisions } from "./photos";
export { isRawFile, rawExtensions } from "./raw";

export interface SessionActions {
  setPhotos: (photos: readonly Photo[], index?: number) => void;
  rotate: (position: number, degrees: 90 | 270) => void;
  startFresh: () => void;
  setPhotoUrl: (position: number, url: string, displayUrl?: string | null) => void;
  setPhotoError: (position: number, message: string) => void;
  setPhotoDamage: (position: number, reason: string) => void;
  setPhotoLoading: (position: number, flag: boolean) => void;
  setPhotoThumb: (position: number, url: string | null) => void;
  markRemoved: (positions: readonly number[], how: Removal) => void;
  releasePreview: (position: number) => void;
  decide: (value: Decision, next?: number) => void;
  /** Gives the current photo that many stars (0 clears them). */
  rate: (stars: number) => void;
  toggleLabel: (label: ColorLabel) => void;
  browse: (position: number) => void;
  undo: () => void;
  reset: () => void;
  setSidecarHints: (generation: number, hints: ReadonlyMap<string, SidecarHint>) => void;
  setSidecarNotice: (filePath: string, notice: string | null) => void;
  setCaptureTimes: (generation: number, times: readonly CaptureTime[]) => void;
}

export type SessionStore = SessionState & SessionActions;

export const useSessionStore = create<SessionStore>()((set, get) => {
  // Runs one transition; observers are told only when the state really changed.
  const apply = (step: (state: SessionState) => SessionState) => {
    const state = get();
    const next = step(state);
    if (next !== state) {
      const { photos, index, history, generation } = next;
      set({ photos, index, history, generation });
    }
  };
  return {
    ...model.initialSession,
    setPhotos: (photos, index) => apply((s) => model.setPhotos(s, photos, index)),
    rotate: (position, degrees) => apply((s) => model.rotate(s, position, degrees)),
    startFresh: () => apply(model.startFresh),
    setPhotoUrl: (position, url, displayUrl) =>
      apply((s) => model.setPhotoUrl(s, position, url, displayUrl)),
    setPhotoError: (position, message) => apply((s) => model.setPhotoError(s, position, message)),
    setPhotoDamage: (position, reason) => apply((s) => model.setPhotoDamage(s, position, reason)),
    setPhotoLoading: (position, flag) => apply((s) => model.setPhotoLoading(s, position, flag)),
    setPhotoThumb: (position, url) => apply((s) => model.setPhotoThumb(s, position, url)),
    releasePreview: (position) => apply((s) => model.releasePreview(s, position)),
    markRemoved: (positions, how) => apply((s) => model.markRemoved(s, positions, how)),
    decide: (value, next) => apply((s) => model.decide(s, value, next)),
    rate: (stars) => apply((s) => ratings.rate(s, stars)),
    toggleLabel: (label) => apply((s) => ratings.toggleLabel(s, label)),
    browse: (position) => apply((s) => model.browse(s, position)),
    undo: () => apply(model.undo),
    reset: () => apply(model.reset),
    setSidecarHints: (generation, hints) =>
      apply((s) => model.setSidecarHints(s, generation, hints)),
    setSidecarNotice: (filePath, notice) =>
      apply((s) => model.setSidecarNotice(s, filePath, notice)),
    setCaptureTimes: (generation, times) =>
      apply((s) => model.setCaptureTimes(s, generation, times)),
  };
});
