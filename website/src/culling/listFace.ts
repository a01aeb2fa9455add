// What a photo's row in the list shows in its small square: its small picture (made from a
// preview, so that the list never holds full-size decoded previews: a camera's embedded JPEG
// can be 24 megapixels), a spinner, its extension or its removal.

import type { Photo, Removal } from "../session/types";
import { previewUrl, thumbUrlOf, versionOf } from "../previews/previewUrl";

/**
 * What a photo's list row shows: its thumbnail. A preview is never drawn in the row itself:
 * scaling a 24-megapixel picture into a row costs the page far more than waiting the moment
 * its thumbnail takes.
 */
export function listPicture(photo: { thumbUrl?: string | null }): string | null {
  return photo.thumbUrl ? photo.thumbUrl : null;
}

/** What a photo's list row shows in its small square. */
export type ListFace =
  | { kind: "picture"; url: string }
  | { kind: "spinner" }
  | { kind: "extension" }
  | { kind: "removed"; how: Removal };

type RowPhoto = Pick<Photo, "url" | "loading" | "thumbUrl" | "thumbFailed" | "removed"> &
  Partial<Pick<Photo, "filePath" | "fileSize" | "error">> & {
    file?: { modifiedNs?: string };
  };

/**
 * The address of the row's picture of a photo with a path, which the backend makes on its own
 * when no card of the photo was drawn yet: the rows in view ask for it as the list scrolls.
 * The same address as the one the loader gives the row once the card has painted.
 */
export function listedThumbAddress(photo: RowPhoto): string | null {
  if (!photo.filePath || photo.thumbFailed || photo.error) return null;
  const version = versionOf({ fileSize: photo.fileSize ?? 0, file: photo.file });
  return thumbUrlOf(previewUrl(photo.filePath, version, "card", "rest"));
}

/**
 * The row's square: the file's removal mark once this window took it away; else its small
 * picture; a spinner only while the preview or its thumbnail is being made; the extension
 * when there is neither (a failed preview, a thumbnail that cannot be made, nothing loaded).
 * With `listed`, a photo with a path that is not loading asks the backend for its row picture
 * itself.
 */
export function listFace(photo: RowPhoto, listed = false): ListFace {
  if (photo.removed) return { kind: "removed", how: photo.removed };
  const url = listPicture(photo);
  if (url !== null) return { kind: "picture", url };
  const address = listed && !photo.loading ? listedThumbAddress(photo) : null;
  if (address !== null) return { kind: "picture", url: address };
  if (photo.loading || (photo.url !== null && !photo.thumbFailed)) return { kind: "spinner" };
  return { kind: "extension" };
}
