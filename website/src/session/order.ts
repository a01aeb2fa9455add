// The order the photos are shown in: by file name (the session's own order), or by capture
// time, falling back to the file's modification time, with ties by name.

import { compareNames } from "./photos";
import { identity } from "./sequence";
import type { Photo } from "./types";

export type PhotoOrder = "name" | "capture";

type Ordered = Pick<Photo, "captureMs"> & { file: { name: string; modifiedNs?: string } };

/** The file's modification time in ms since the epoch (with its fraction), or null. */
export function modifiedMs(modifiedNs: string | undefined): number | null {
  const digits = modifiedNs?.match(/^(-?)(\d+)$/);
  if (!digits) return null;
  // Split into whole ms and the rest: the nanoseconds are more digits than a number holds.
  const [, sign, ns = ""] = digits;
  const cut = ns.length - 6;
  const ms = cut <= 0 ? Number(ns) / 1e6 : Number(ns.slice(0, cut)) + Number(ns.slice(cut)) / 1e6;
  return sign === "-" ? -ms : ms;
}

/** Modification times by file, read once: a decision makes a new photo but keeps its file. */
const modifiedByFile = new WeakMap<object, number | null>();

function fileModifiedMs(file: Ordered["file"]): number | null {
  let ms = modifiedByFile.get(file);
  if (ms === undefined) {
    ms = modifiedMs(file.modifiedNs);
    modifiedByFile.set(file, ms);
  }
  return ms;
}

/** The time a photo sorts by: its capture time, else its file's modification time, else null. */
export function sortTime(photo: Ordered): number | null {
  const capture = photo.captureMs;
  if (typeof capture === "number" && Number.isFinite(capture)) return capture;
  return fileModifiedMs(photo.file);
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
 * Keeps the last order made, so that a decision (which changes the photos but not their files
 * or times) does not sort thousands of photos again: they are sorted again only when a time
 * comes in or the files change.
 */
export class OrderCache {
  private mode: PhotoOrder | null = null;
  private files: readonly object[] = [];
  private captures: readonly (number | null | undefined)[] = [];
  private order: readonly number[] = [];

  get(photos: readonly Ordered[], mode: PhotoOrder): readonly number[] {
    const files = photos.map((photo) => photo.file);
    const captures = mode === "capture" ? photos.map((photo) => photo.captureMs) : [];
    const same =
      mode === this.mode && sameItems(files, this.files) && sameItems(captures, this.captures);
    if (!same) {
      this.mode = mode;
      this.files = files;
      this.captures = captures;
      this.order = mode === "capture" ? captureOrder(photos) : identity(photos.length);
    }
    return this.order;
  }
}

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
