// Measuring a preview: one smoothed draw onto a 400 × 400 surface, then counting.

import { releasePicture } from "../platform/pictures";
import { afterPaint } from "../platform/frames";
import { countChannels, SAMPLE_SIZE, type Histogram } from "./histogram";

let surface: CanvasRenderingContext2D | null = null;

/**
 * The one drawing surface every measurement shares, sized once: setting a canvas's size again
 * gives it a fresh backing store each time, which the web view frees only when it collects.
 */
function context(): CanvasRenderingContext2D {
  if (surface === null) {
    const canvas = document.createElement("canvas");
    canvas.width = SAMPLE_SIZE;
    canvas.height = SAMPLE_SIZE;
    surface = canvas.getContext("2d", { willReadFrequently: true });
    if (!surface) throw new Error("No 2D drawing surface");
  }
  return surface;
}

/** How long a photo stays current before the inspector starts its work on it. */
export const SETTLE_MS = 250;

/**
 * Resolves once the card has painted and the photo has stayed current a moment longer, so
 * that culling at speed (several photos a second) never waits behind the inspector's work.
 */
export async function settled(ms: number = SETTLE_MS): Promise<void> {
  await afterPaint();
  await new Promise((resolve) => setTimeout(resolve, ms));
}

async function loadImage(url: string): Promise<HTMLImageElement> {
  const image = new Image();
  // The local-file scheme answers with CORS headers, so the pixels stay readable.
  image.crossOrigin = "anonymous";
  image.decoding = "async";
  image.src = url;
  await image.decode();
  return image;
}

/** The decoded picture, still decoded (the web view may have let it go meanwhile), or a fresh load. */
async function readyPicture(
  url: string,
  decoded: HTMLImageElement | null,
): Promise<HTMLImageElement> {
  if (decoded !== null) {
    try {
      await decoded.decode();
      return decoded;
    } catch {
      // Load it afresh below.
    }
  }
  return loadImage(url);
}

/**
 * Histogram of the image at `url`, sampled at exactly 400 × 400 with smoothing on. `decoded`
 * is that same picture already decoded (the preview loader keeps the photos around the current
 * one); drawing from it spares the web view a second decode of a preview of many megapixels.
 */
export async function measurePreview(
  url: string,
  decoded: HTMLImageElement | null = null,
): Promise<Histogram> {
  const image = await readyPicture(url, decoded);
  try {
    await afterPaint();
    const ctx = context();
    ctx.clearRect(0, 0, SAMPLE_SIZE, SAMPLE_SIZE);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = "high";
    ctx.drawImage(image, 0, 0, SAMPLE_SIZE, SAMPLE_SIZE);
    return countChannels(ctx.getImageData(0, 0, SAMPLE_SIZE, SAMPLE_SIZE).data);
  } finally {
    // A picture loaded for this measurement alone is let go at once (the loader's is shared).
    if (image !== decoded) releasePicture(image);
  }
}
