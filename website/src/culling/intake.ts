// Turning what the choosers, the drop zone and the folder listing give into intake items.

import type { FileEntry } from "../bridge/commands";
import { isRawFile } from "../session/raw";
import type { IntakeItem } from "../session/types";

export const chooserAccept = "image/*,.arw,.cr2,.cr3,.nef,.nrw,.orf,.rw2,.raf,.dng,.pef,.x3f";

/** The product's feature-request page, opened by the corner and header buttons. */
export const featureRequestUrl = "https://github.com/velmora-app/velmora/issues/new";

export function itemsFromListing(files: readonly FileEntry[]): IntakeItem[] {
  return files.map((entry) => ({
    name: entry.name,
    type: "",
    size: 0,
    path: entry.path,
    listedSize: entry.size,
    mtime: entry.mtime ?? null,
  }));
}

/** Chosen or dropped files that are photos: an image type or a RAW name. */
export function itemsFromFiles(files: Iterable<File>): IntakeItem[] {
  const items: IntakeItem[] = [];
  for (const file of files) {
    if (file.type.startsWith("image/") || isRawFile(file.name)) {
      items.push({ name: file.name, type: file.type, size: file.size, content: file });
    }
  }
  return items;
}
