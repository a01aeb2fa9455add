// Turning what the choosers, the drop zone and the folder listing give into intake items.

import type { FileEntry, Invoke, ListFolderResult } from "../bridge/commands";
import { formatOf, photoExtensions } from "../session/formats";
import type { IntakeItem } from "../session/types";

/**
 * What the file chooser offers: images, and every extension of the table of photo formats in
 * lower and upper case (the listing takes both; a chooser's name patterns may not).
 */
export const chooserAccept = [
  "image/*",
  ...photoExtensions,
  ...photoExtensions.map((extension) => extension.toUpperCase()),
].join(",");

/** The product's feature-request page, opened by the corner and header buttons. */
export const featureRequestUrl = "https://github.com/velmora-app/velmora/issues/new";

export function itemsFromListing(files: readonly FileEntry[]): IntakeItem[] {
  return files.map((entry) => ({
    name: entry.name,
    type: "",
    size: 0,
    path: entry.path,
    listedSize: entry.size,
    ...(entry.modifiedNs === undefined ? {} : { modifiedNs: entry.modifiedNs }),
    ...(entry.folder ? { subfolder: entry.folder } : {}),
  }));
}

/** Chosen or dropped files that are photos: an image type or a photo format's name. */
export function itemsFromFiles(files: Iterable<File>): IntakeItem[] {
  const items: IntakeItem[] = [];
  for (const file of files) {
    if (file.type.startsWith("image/") || formatOf(file.name) !== undefined) {
      items.push({ name: file.name, type: file.type, size: file.size, content: file });
    }
  }
  return items;
}

/** Why a folder given to open brings no photos in: none of its own nor in its sub-folders. */
export function noPhotosNotice(folder: string): string {
  return `No photos in ${folder} or its sub-folders`;
}

/** "Including 2 sub-folders": the photos of a folder without its own came from these. */
export function subfoldersNote(count: number): string {
  return `Including ${count} ${count === 1 ? "sub-folder" : "sub-folders"}`;
}

/** "2 files not shown: .gpr, .txt (not a photo type Velmora reads)" */
export function notShownNote(count: number, types: readonly string[]): string {
  const files = count === 1 ? "1 file" : `${count} files`;
  return `${files} not shown: ${types.join(", ")} (not a photo type Velmora reads)`;
}

/** The notes an opened folder's listing gives: where its photos came from, what was left out. */
export function listingNotes(listing: ListFolderResult): string[] {
  const notes: string[] = [];
  if (listing.subfolders) notes.push(subfoldersNote(listing.subfolders));
  if (listing.notShown) notes.push(notShownNote(listing.notShown, listing.notShownTypes ?? []));
  return notes;
}

/**
 * The photos of a chosen folder as intake items, listed anew, with the notes of its listing;
 * or, when none open, the notices that say why (the listing's error, or no photos anywhere).
 * A failed call rejects.
 */
export async function listFolderItems(
  call: Invoke,
  folder: string,
): Promise<{ items: IntakeItem[]; notes: string[] } | { notices: string[] }> {
  const listing = await call("list_folder", { folderPath: folder });
  if (listing?.error) return { notices: [openNotice(folder, listing.error)] };
  if (!listing?.files?.length) {
    return { notices: [noPhotosNotice(folder), ...(listing ? listingNotes(listing) : [])] };
  }
  return { items: itemsFromListing(listing.files), notes: listingNotes(listing) };
}

/** The notice of a path that could not be opened, and why. */
export function openNotice(path: string, reason: string): string {
  return `Cannot open ${path}: ${reason}`;
}

/**
 * The local path a drop's address list names, when it names exactly one local file or folder
 * ("file:///media/card" → "/media/card"); null otherwise.
 */
export function localPathOfUriList(uriList: string): string | null {
  const uris = uriList
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "" && !line.startsWith("#"));
  const [only] = uris;
  if (uris.length !== 1 || only === undefined) return null;
  try {
    const url = new URL(only);
    if (url.protocol !== "file:" || (url.host !== "" && url.host !== "localhost")) return null;
    const path = decodeURIComponent(url.pathname);
    return path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path;
  } catch {
    return null;
  }
}
