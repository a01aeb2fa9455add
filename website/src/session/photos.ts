// Turning intake items into the photo list of a new culling session, and counting decisions.

import { formatOf } from "./formats";
import { pairRawAndJpeg } from "./pairing";
import { isRawFile } from "./raw";
import type { DecisionCounts, IntakeItem, Photo, PhotoFile } from "./types";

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

/** Compares two file names in the order the photo list shows them by name. */
export function compareNames(a: string, b: string): number {
  return collator.compare(a, b);
}

export function isPhotoItem(item: IntakeItem): boolean {
  return (
    item.path !== undefined || item.type.startsWith("image/") || formatOf(item.name) !== undefined
  );
}

export interface BuildOptions {
  /** A RAW file and its JPEG or HEIC of the same folder and stem make one photo. */
  pairRawAndJpeg?: boolean;
}

function parentOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}

/**
 * The folder an intake item came from: its listed path's, else the folder within a chosen
 * folder that a chosen file names; chosen and dropped files carry no folder of their own, so
 * all of them count as one.
 */
export function intakeFolder(item: IntakeItem): string {
  if (item.path !== undefined) return parentOf(item.path);
  const relative = (item.content as { webkitRelativePath?: unknown } | undefined)
    ?.webkitRelativePath;
  return typeof relative === "string" ? parentOf(relative) : "";
}

function photoFile(item: IntakeItem): PhotoFile {
  return { file: item, filePath: item.path ?? null, fileSize: item.listedSize ?? item.size };
}

// Written out field by field: it runs once per file of a folder of thousands, before the first
// photo can show, and only once, so the engine never gets to optimise it.
function newPhoto(primary: IntakeItem, companion: IntakeItem | null): Photo {
  return {
    file: primary,
    filePath: primary.path ?? null,
    fileSize: primary.listedSize ?? primary.size,
    companion: companion === null ? null : photoFile(companion),
    url: null,
    isRaw: isRawFile(primary.name),
    decision: null,
    loading: false,
    error: null,
    thumbUrl: null,
  };
}

export function buildPhotos(items: readonly IntakeItem[], options: BuildOptions = {}): Photo[] {
  const kept = items.filter(isPhotoItem);
  // Array.prototype.sort is stable, so equal names keep their order.
  kept.sort((a, b) => compareNames(a.name, b.name));
  if (!options.pairRawAndJpeg) return kept.map((item) => newPhoto(item, null));
  return pairRawAndJpeg(kept, (item) => item.name, intakeFolder).map(({ primary, companion }) =>
    newPhoto(primary, companion),
  );
}

type Counted = Pick<Photo, "decision" | "removed">;

/** The decisions of the photos still in the session: a file taken away counts for nothing. */
export function countDecisions(photos: readonly Counted[]): DecisionCounts {
  const counts: DecisionCounts = { keep: 0, delete: 0, star: 0 };
  for (const photo of photos) {
    if (photo.decision !== null && !photo.removed) {
      counts[photo.decision] += 1;
    }
  }
  return counts;
}

/** The photos still in the session: those whose files this window has not taken away. */
export function presentCount(photos: readonly Counted[]): number {
  let count = 0;
  for (const photo of photos) if (!photo.removed) count += 1;
  return count;
}

/** Photos still in the session that have no decision. */
export function undecidedCount(photos: readonly Counted[]): number {
  let count = 0;
  for (const photo of photos) if (!photo.removed && photo.decision === null) count += 1;
  return count;
}

/** The position of the first photo still in the session without a decision, or -1. */
export function firstUndecided(photos: readonly Counted[]): number {
  return photos.findIndex((photo) => !photo.removed && photo.decision === null);
}
