// RAW + JPEG pairs: a camera that writes both files of a shot gives them the same stem. In a
// culling session such a pair is one photo with two files.

import { isRawFile } from "./raw";
import type { PhotoFile } from "./types";

const companionOrder = [
  ["jpg", "jpeg"],
  ["heic", "heif"],
] as const;

/** The name before its last full stop (the whole name when it has none). */
export function stemOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? name : name.slice(0, dot);
}

/** How well a file serves as a RAW file's companion: 0 for JPEG, 1 for HEIC, null otherwise. */
function companionRank(name: string): number | null {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return null;
  const extension = name.slice(dot + 1).toLowerCase();
  const rank = companionOrder.findIndex((group) =>
    (group as readonly string[]).includes(extension),
  );
  return rank < 0 ? null : rank;
}

/** One photo of the list: a single file, or a RAW file with its JPEG (or HEIC) companion. */
export interface Grouped<T> {
  primary: T;
  companion: T | null;
}

/**
 * Groups items by folder and stem (both compared exactly): the first RAW file of a stem pairs
 * with its first JPEG, else its first HEIC, of the same folder; every other file stays a photo
 * of its own. The groups keep the order of their primary items; a companion leaves its own
 * place.
 */
export function pairRawAndJpeg<T>(
  items: readonly T[],
  nameOf: (item: T) => string,
  folderOf: (item: T) => string = () => "",
): Grouped<T>[] {
  const byStem = new Map<string, number[]>();
  items.forEach((item, position) => {
    const name = nameOf(item);
    // A name without a full stop has no extension to pair by.
    if (!name.includes(".")) return;
    // No folder path holds a NUL, so the key names one folder and one stem.
    const key = `${folderOf(item)}\u0000${stemOf(name)}`;
    const positions = byStem.get(key);
    if (positions) positions.push(position);
    else byStem.set(key, [position]);
  });

  const companionOf = new Map<number, number>();
  const taken = new Set<number>();
  for (const positions of byStem.values()) {
    if (positions.length < 2) continue;
    const raw = positions.find((p) => isRawFile(nameOf(items[p] as T)));
    if (raw === undefined) continue;
    let best: number | undefined;
    let bestRank = Infinity;
    for (const p of positions) {
      const rank = companionRank(nameOf(items[p] as T));
      if (rank !== null && rank < bestRank) {
        best = p;
        bestRank = rank;
      }
    }
    if (best !== undefined) {
      companionOf.set(raw, best);
      taken.add(best);
    }
  }

  const groups: Grouped<T>[] = [];
  items.forEach((item, position) => {
    if (taken.has(position)) return;
    const companion = companionOf.get(position);
    groups.push({
      primary: item,
      companion: companion === undefined ? null : (items[companion] as T),
    });
  });
  return groups;
}

/** The card's badge for a pair: both extensions in capitals, RAW first ("NEF+JPG"). */
export function pairBadge(primaryName: string, companionName: string): string {
  const extension = (name: string) => name.slice(name.lastIndexOf(".") + 1).toUpperCase();
  return `${extension(primaryName)}+${extension(companionName)}`;
}

/** The files of a photo: its own, then its companion's where it is a pair. */
export function filesOf(photo: PhotoFile & { companion?: PhotoFile | null }): PhotoFile[] {
  const own: PhotoFile = { file: photo.file, filePath: photo.filePath, fileSize: photo.fileSize };
  return photo.companion ? [own, photo.companion] : [own];
}

/** The bytes of all of a photo's files. */
export function totalSize(photo: {
  fileSize: number;
  companion?: { fileSize: number } | null;
}): number {
  return photo.fileSize + (photo.companion?.fileSize ?? 0);
}

/** The file names of a photo, its own first. */
export function namesOf(photo: {
  file: { name: string };
  companion?: { file: { name: string } } | null;
}): string[] {
  return photo.companion ? [photo.file.name, photo.companion.file.name] : [photo.file.name];
}

/** The badge of a pair ("NEF+JPG"), or null for a photo of one file. */
export function photoBadge(photo: {
  file: { name: string };
  companion?: { file: { name: string } } | null;
}): string | null {
  return photo.companion ? pairBadge(photo.file.name, photo.companion.file.name) : null;
}
