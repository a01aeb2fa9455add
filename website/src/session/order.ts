// The order the photos are shown in: by file name (the session's own order), or by capture
// time, falling back to the file's modification time, with ties by name.

import { compareNames } from "./photos";
import { identity } from "./sequence";
import type { Photo } from "./types";

export type PhotoOrder = "name" | "capture";

type Ordered = Pick<Photo, "captureMs"> & { file: { name: string; modifiedNs?: string } };

const nsPerMs = 1_000_000n;

/** The file's modification time in ms since the epoch (with its fraction), or null. */
export function modifiedMs(modifiedNs: string | undefined): number | null {
  if (modifiedNs === undefined || !/^-?\d+$/.test(modifiedNs)) return null;
  const ns = BigInt(modifiedNs);
  return Number(ns / nsPerMs) + Number(ns % nsPerMs) / 1e6;
}

/** The time a photo sorts by: its capture time, else its file's modification time, else null. */
export function sortTime(photo: Ordered): number | null {
  const capture = photo.captureMs;
  if (typeof capture === "number" && Number.isFinite(capture)) return capture;
  return modifiedMs(photo.file.modifiedNs);
}

/**
 * The positions of `photos` by capture time: photos without any time go last, ties go by name
 * and then by position, so the order is total and the same for the same photos.
 */
export function captureOrder(photos: readonly Ordered[]): number[] {
  const times = photos.map(sortTime);
  return identity(photos.length).sort((a, b) => {
    const ta = times[a] ?? null;
    const tb = times[b] ?? null;
    if (ta !== tb) {
      if (ta === null) return 1;
      if (tb === null) return -1;
      return ta < tb ? -1 : 1;
    }
    return compareNames(photos[a]!.file.name, photos[b]!.file.name) || a - b;
  });
}

/**
 * Keeps the last order made, so that a decision (which changes the photos but not their times)
 * does not sort thousands of photos again: they are sorted again only when a time changes.
 */
export class OrderCache {
  private mode: PhotoOrder | null = null;
  private times: (number | null)[] = [];
  private names: string[] = [];
  private order: readonly number[] = [];

  get(photos: readonly Ordered[], mode: PhotoOrder): readonly number[] {
    const times = mode === "capture" ? photos.map(sortTime) : [];
    const names = photos.map((photo) => photo.file.name);
    if (mode !== this.mode || !sameItems(times, this.times) || !sameItems(names, this.names)) {
      this.mode = mode;
      this.times = times;
      this.names = names;
      this.order = mode === "capture" ? captureOrder(photos) : identity(photos.length);
    }
    return this.order;
  }
}

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}
