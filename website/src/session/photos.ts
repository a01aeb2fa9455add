// Turning intake items into the photo list of a new culling session, and counting decisions.

import { isRawFile } from "./raw";
import type { DecisionCounts, IntakeItem, Photo } from "./types";

/**
 * The locale to sort names with. Under a C or POSIX locale the engine's default collation is
 * byte order ("en-US-u-va-posix": IMG_10, IMG_2, a). English has no tailoring of the root
 * collation, so "en" gives the language-neutral order there instead.
 */
export function collationLocale(defaultLocale: string): string | undefined {
  return /-u-va-posix(?:-|$)|^(?:c|posix)(?:[-_.]|$)/i.test(defaultLocale) ? "en" : undefined;
}

// Default strength, no numeric ordering: IMG_10 before IMG_2, a before A before B.
const collator = new Intl.Collator(collationLocale(new Intl.Collator().resolvedOptions().locale), {
  numeric: false,
});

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
