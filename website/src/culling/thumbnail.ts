// Small pictures for the photo list, made from a preview so that the list never holds
// full-size decoded previews (a camera's embedded JPEG can be 24 megapixels).

import type { Photo, Removal } from "../session/types";
import { previewUrl, thumbUrlOf } from "./previewUrl";

export const thumbnailWidth = 96;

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
  const version = { size: photo.fileSize ?? 0, mtime: photo.file?.modifiedNs };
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

/** A small JPEG of the picture, or null where the web view cannot make one. */
export async function makeThumbnail(picture: ImageBitmapSource): Promise<Blob | null> {
  if (typeof createImageBitmap !== "function" || typeof document === "undefined") {
    return null;
  }
  const bitmap = await createImageBitmap(picture, {
    resizeWidth: thumbnailWidth,
    resizeQuality: "medium",
  });
  try {
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext("2d")?.drawImage(bitmap, 0, 0);
    return await new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", 0.8));
  } finally {
    bitmap.close();
  }
}
