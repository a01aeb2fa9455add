// Turning intake items into the photo list of a new culling session, and counting decisions.

import { isRawFile } from "./raw";
import type { DecisionCounts, IntakeItem, Photo } from "./types";

// Default strength, no numeric ordering: IMG_10 before IMG_2, a before A before B.
const collator = new Intl.Collator(undefined, { numeric: false });

export function isPhotoItem(item: IntakeItem): boolean {
  return item.type.startsWith("image/") || isRawFile(item.name) || item.path !== undefined;
}

export function buildPhotos(items: readonly IntakeItem[]): Photo[] {
  const kept = items.filter(isPhotoItem);
  // Array.prototype.sort is stable, so equal names keep their order.
  kept.sort((a, b) => collator.compare(a.name, b.name));
  return kept.map((item) => ({
    file: item,
    filePath: item.path ?? null,
    fileSize: item.listedSize ?? item.size,
    url: null,
    isRaw: isRawFile(item.name),
    decision: null,
    loading: false,
    error: null,
    thumbUrl: null,
  }));
}

export function countDecisions(photos: readonly Pick<Photo, "decision">[]): DecisionCounts {
  const counts: DecisionCounts = { keep: 0, delete: 0, star: 0 };
  for (const photo of photos) {
    if (photo.decision !== null) {
      counts[photo.decision] += 1;
    }
  }
  return counts;
}
