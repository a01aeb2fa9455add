// Timestamps of the inspector's work for the current photo, read by the end-to-end tests.

export interface InspectorTiming {
  photo: string;
  currentAt: number;
  histogramAt: number | null;
  exifAt: number | null;
}

const holder = globalThis as unknown as { __velmoraInspectorTiming?: InspectorTiming };

export function markCurrent(photo: string): void {
  holder.__velmoraInspectorTiming = {
    photo,
    currentAt: performance.now(),
    histogramAt: null,
    exifAt: null,
  };
}

export function markDone(photo: string, what: "histogramAt" | "exifAt"): void {
  const timing = holder.__velmoraInspectorTiming;
  if (timing && timing.photo === photo && timing[what] === null) {
    timing[what] = performance.now();
  }
}
