// What the page asks of a preview address besides its picture: the picture decoded ahead, the
// reason it gave instead of one, whether its file is damaged, or only that the backend make it.

/**
 * Decodes the picture at a URL ahead of display, off the page's thread where it can, and
 * gives back the decoded picture (null where the web view cannot decode ahead); rejects when
 * the picture cannot be loaded or decoded.
 */
export type Predecoder = (url: string) => Promise<HTMLImageElement | null>;

/** The text a failed preview address answered with, where it gave one. */
export type FailureReader = (url: string) => Promise<string | null>;

/** Why the file behind a preview address is damaged, or null when it is not. */
export type DamageReader = (url: string) => Promise<string | null>;

/** Has the backend make a photo's preview ahead, without loading or decoding it here. */
export type Preparer = (url: string) => void;

/** The header a preview answer names a damaged file's reason in. */
export const DAMAGE_HEADER = "X-Velmora-Damage";

/**
 * Lets the web view decode a prefetched preview before its card mounts, so that moving on
 * paints a ready picture instead of decoding megapixels on the page's thread.
 */
export const browserPredecode: Predecoder = async (url) => {
  if (typeof Image === "undefined") return null;
  const image = new Image();
  // Loaded the way the card, the histogram and the thumbnail load it (answered with CORS
  // headers), so that they share this one load and its pixels stay readable.
  image.crossOrigin = "anonymous";
  image.decoding = "async";
  image.src = url;
  if (typeof image.decode !== "function") return null;
  await image.decode();
  return image;
};

/**
 * Asks the preview address again with `prepare=1`: the backend holds the picture already and
 * answers with no content, but with the damage header where the file is damaged.
 */
export const browserDamageReader: DamageReader = async (url) => {
  if (typeof fetch !== "function") return null;
  try {
    const answer = await fetch(`${url}&prepare=1`);
    return answer.headers.get(DAMAGE_HEADER)?.trim() || null;
  } catch {
    return null;
  }
};

/**
 * A preview address asked with `prepare=1` has the backend make the preview and keep it, and
 * answers with no content: nothing crosses to the web view until the photo is loaded.
 */
export const browserPrepare: Preparer = (url) => {
  if (typeof fetch !== "function") return;
  void fetch(`${url}&prepare=1`).catch(() => undefined);
};

/** Reads the reason a preview address gave instead of a picture (fetched only on failure). */
export const browserFailureReader: FailureReader = async (url) => {
  if (typeof fetch !== "function") return null;
  try {
    const answer = await fetch(url);
    return answer.ok ? null : (await answer.text()).trim() || null;
  } catch {
    return null;
  }
};
