// The list's small pictures made on the page, for previews it holds in memory (chosen and
// dropped files): a preview with an address has its row picture made by the backend.

import { afterPaint } from "../platform/frames";
import { releasePicture } from "../platform/pictures";

export const thumbnailWidth = 96;

/** Makes the list's small picture from a decoded preview (or, failing that, its content). */
export type Thumbnailer = (picture: ImageBitmapSource) => Promise<Blob | null>;

/** How long after the card has painted a photo's list picture is made. */
export const THUMBNAIL_DELAY_MS = 300;

/**
 * Makes the list picture once the card has painted and a moment has passed: scaling a
 * 2400-pixel picture down takes the page's thread 30 to 50 ms, which must not delay the card
 * it was loaded for (or the next one). A picture the loader let go meanwhile is loaded again
 * from its address (the web view still holds its bytes).
 */
export const deferredThumbnail: Thumbnailer = async (picture) => {
  const element =
    typeof HTMLImageElement !== "undefined" && picture instanceof HTMLImageElement ? picture : null;
  const address = element ? element.currentSrc || element.src : "";
  await afterPaint();
  await new Promise((resolve) => setTimeout(resolve, THUMBNAIL_DELAY_MS));
  if (element && !element.getAttribute("src") && address) {
    const again = new Image();
    again.crossOrigin = "anonymous";
    again.src = address;
    await again.decode();
    try {
      return await makeThumbnail(again);
    } finally {
      releasePicture(again);
    }
  }
  return makeThumbnail(picture);
};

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
