// Timestamps of the inspector's work for the current photo, read by the end-to-end tests and
// kept only while they drive the page.

import { underAutomation } from "../platform/automation";

export interface InspectorTiming {
  photo: string;
  currentAt: number;
  /** When the preview's url reached the inspector (the card shows that same url). */
  urlAt: number | null;
  histogramAt: number | null;
  exifAt: number | null;
}

const holder = globalThis as unknown as { __velmoraInspectorTiming?: InspectorTiming };

export function markCurrent(photo: string): void {
  if (!underAutomation) return;
  holder.__velmoraInspectorTiming = {
    photo,
    currentAt: performance.now(),
    urlAt: null,
    histogramAt: null,
    exifAt: null,
  };
}

export function markDone(photo: string, what: "urlAt" | "histogramAt" | "exifAt"): void {
  const timing = holder.__velmoraInspectorTiming;
  if (timing && timing.photo === photo && timing[what] === null) {
    timing[what] = performance.now();
  }
}
