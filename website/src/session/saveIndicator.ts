// The header's save indicator: where saving the session stands, and what its dot says.

import { create } from "zustand";
import { notSavedIntake } from "./saved";

export type SaveIndicator =
  | { kind: "off" } // a session of chosen or dropped files: nothing is saved
  | { kind: "saving" }
  | { kind: "saved" }
  | { kind: "failed"; reason: string };

export const useSaveIndicator = create<{ indicator: SaveIndicator }>(() => ({
  indicator: { kind: "off" },
}));

/** The save indicator's tooltip. */
export function saveIndicatorText(indicator: SaveIndicator): string {
  switch (indicator.kind) {
    case "off":
      return notSavedIntake;
    case "saving":
      return "Saving…";
    case "saved":
      return "Saved";
    case "failed":
      return `Not saved: ${indicator.reason}`;
  }
}

/**
 * What the dot shows: the session store's state, unless a photo's XMP sidecar could not be
 * written, which is then the reason (the decision itself may well be saved).
 */
export function shownIndicator(saved: SaveIndicator, sidecarNotice: string | null): SaveIndicator {
  if (saved.kind === "failed" || saved.kind === "off" || sidecarNotice === null) return saved;
  return { kind: "failed", reason: sidecarNotice };
}
