// RAW + JPEG pairs: a camera that writes both files of a shot gives them the same stem. In a
// culling session such a pair is one photo with two files.

import { formatOf, rawPairRank } from "./formats";
import type { PhotoFile } from "./types";

/** The name before its last full stop (the whole name when it has none). */
export function stemOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? name : name.slice(0, dot);
}

/** A file's pairing rank by its extension (RAW 0, JPEG 1, HEIC 2); null for a name without one. */
function pairRankOf(name: string): number | null {
  if (!name.includes(".")) return null;
  return formatOf(name)?.pairRank ?? null;
}

/** How well a file serves as a RAW file's companion, the lower the better; null when it does not. */
function companionRank(name: string): number | null {
  const rank = pairRankOf(name);
  return rank !== null && rank > rawPairRank ? rank : null;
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
  // The best companion of each folder and stem: a JPEG before a HEIC, then the first.
  const companions = new Map<string, { position: number; rank: number }>();
  items.forEach((item, position) => {
    const name = nameOf(item);
    const rank = companionRank(name);
    if (rank === null) return;
    const key = pairKey(folderOf(item), name);
    const known = companions.get(key);
    if (known === undefined || rank < known.rank) companions.set(key, { position, rank });
  });
  // A shoot without JPEG or HEIC files (most RAW-only shoots) has no pairs to look for.
  if (companions.size === 0) return items.map((item) => ({ primary: item, companion: null }));

  const companionOf = new Map<number, number>();
  const taken = new Set<number>();
  const stemsWithRaw = new Set<string>();
  items.forEach((item, position) => {
    const name = nameOf(item);
    // Only a RAW file is the photo of a pair; a name without a full stop has no extension.
    if (pairRankOf(name) !== rawPairRank) return;
    const key = pairKey(folderOf(item), name);
    // Only the first RAW file of a stem pairs.
    if (stemsWithRaw.has(key)) return;
    stemsWithRaw.add(key);
    const companion = companions.get(key);
    if (companion !== undefined) {
      companionOf.set(position, companion.position);
      taken.add(companion.position);
    }
  });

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

// No folder path holds a NUL, so the key names one folder and one stem.
function pairKey(folder: string, name: string): string {
  return `${folder}\u0000${stemOf(name)}`;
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
