// PreviewLoader: gives the photos around the current position a displayable picture and
// records each outcome on the photo. Loads are addressed by position and never cancelled;
// a result that arrives after its culling session was replaced is dropped.
//
// A photo with a path (a listed folder) is shown from the window shell's preview address: the
// web view fetches the JPEG bytes and decodes them off the page's thread, and the page never
// holds them. Only chosen and dropped files, which have no path, cross the bridge as bytes.

import type { Photo, SourceFile } from "../session/types";
import {
  isPreviewUrl,
  previewUrl,
  priorityOf,
  thumbUrlOf,
  type CopyKind,
  type PreviewPriority,
} from "./previewUrl";
import { cardCopyKind } from "./card";
import { releasePicture } from "../platform/pictures";
import { base64ToBytes, bytesToBase64 } from "../bridge/base64";
import type { DecodeResult, Invoke } from "../bridge/commands";
import { makeThumbnail } from "./thumbnail";
import { afterPaint } from "../platform/frames";
import { extensionOf } from "../session/raw";

/** A photo's displayable picture, and its reduced copy for the card where there is one. */
export interface Preview {
  url: string;
  displayUrl: string | null;
}

/** What the loader needs of the session store. */
export interface LoaderSession {
  photos: readonly Photo[];
  generation: number;
  setPhotoUrl(position: number, url: string, displayUrl?: string | null): void;
  setPhotoError(position: number, message: string): void;
  /** Records why a photo's file is damaged (its picture is what of it decodes). */
  setPhotoDamage?(position: number, reason: string): void;
  setPhotoLoading(position: number, flag: boolean): void;
  setPhotoThumb(position: number, url: string | null): void;
  releasePreview(position: number): void;
}

export interface ObjectUrls {
  create(blob: Blob): string;
  revoke(url: string): void;
}

const browserUrls: ObjectUrls = {
  create: (blob) => URL.createObjectURL(blob),
  revoke: (url) => URL.revokeObjectURL(url),
};

/** A failure whose text, when empty, the loader shows as "Failed to decode". */
class PreviewFailure extends Error {}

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
const deferredThumbnail: Thumbnailer = async (picture) => {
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

/**
 * Decodes the picture at a URL ahead of display, off the page's thread where it can, and
 * gives back the decoded picture (null where the web view cannot decode ahead); rejects when
 * the picture cannot be loaded or decoded.
 */
export type Predecoder = (url: string) => Promise<HTMLImageElement | null>;

/** The text a failed preview address answered with, where it gave one. */
export type FailureReader = (url: string) => Promise<string | null>;

/**
 * Lets the web view decode a prefetched preview before its card mounts, so that moving on
 * paints a ready picture instead of decoding megapixels on the page's thread.
 */
const browserPredecode: Predecoder = async (url) => {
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

/** Why the file behind a preview address is damaged, or null when it is not. */
export type DamageReader = (url: string) => Promise<string | null>;

/** The header a preview answer names a damaged file's reason in. */
export const DAMAGE_HEADER = "X-Velmora-Damage";

/**
 * Asks the preview address again with `prepare=1`: the backend holds the picture already and
 * answers with no content, but with the damage header where the file is damaged.
 */
const browserDamageReader: DamageReader = async (url) => {
  if (typeof fetch !== "function") return null;
  try {
    const answer = await fetch(`${url}&prepare=1`);
    return answer.headers.get(DAMAGE_HEADER)?.trim() || null;
  } catch {
    return null;
  }
};

/**
 * The photos whose picture may be a damaged file's: JPEG files, which the backend serves as
 * they are when sound. A camera's damaged preview is refused there and never shown.
 */
export function mayShowDamage(photo: Photo): boolean {
  return !photo.isRaw && ["jpg", "jpeg"].includes(extensionOf(photo.file.name).toLowerCase());
}

/** Has the backend make a photo's preview ahead, without loading or decoding it here. */
export type Preparer = (url: string) => void;

/**
 * A preview address asked with `prepare=1` has the backend make the preview and keep it, and
 * answers with no content: nothing crosses to the web view until the photo is loaded.
 */
const browserPrepare: Preparer = (url) => {
  if (typeof fetch !== "function") return;
  void fetch(`${url}&prepare=1`).catch(() => undefined);
};

/** Reads the reason a preview address gave instead of a picture (fetched only on failure). */
const browserFailureReader: FailureReader = async (url) => {
  if (typeof fetch !== "function") return null;
  try {
    const answer = await fetch(url);
    return answer.ok ? null : (await answer.text()).trim() || null;
  } catch {
    return null;
  }
};

/**
 * Formats the web view cannot draw. With a path the window shell serves them as a JPEG
 * rendition; chosen or dropped, their bytes go to the backend for the same rendition.
 */
export function needsRendition(name: string): boolean {
  return ["tif", "tiff", "heic", "heif"].includes(extensionOf(name).toLowerCase());
}

export const prefetchOffsets = [-1, 0, 1, 2] as const;

/**
 * A RAW file's camera preview with a long side under this many pixels (a phone's 256 × 144) is
 * replaced by its sensor data developed, made in the background.
 */
export const developBelowPx = 1000;

function longSideOf(picture: HTMLImageElement): number {
  return Math.max(picture.naturalWidth, picture.naturalHeight);
}

/** The photo the loader reaches for once the window's own loads are done. */
export const lookAheadOffset = 3;
/** The photo whose preview the backend is asked to make, and nothing more, ahead of that. */
export const prepareOffset = 5;

/**
 * Where a photo's preview waits in the backend's one queue (its addresses and its decodes over
 * the bridge alike), from the photo's offset to the current one: the current photo before the
 * next before the rest. Among equal priorities the backend runs the newest request first, and a
 * current or next photo the user has moved past waits with the rest, so the photo the user has
 * just reached goes ahead of those passed on the way.
 */
export function decodePriority(offset: number): PreviewPriority {
  return priorityOf(offset);
}

export class PreviewLoader {
  private running = new Set<number>();
  /** Object URLs this loader made and still owns. */
  private readonly owned = new Set<string>();
  /** The content behind each in-memory preview, for making its list thumbnail. */
  private readonly pictures = new Map<string, Blob>();
  /**
   * The pictures the cards show (a preview's display copy where it has one, else the preview)
   * decoded, for the photos around the current one, by the url of that picture.
   */
  private readonly decoded = new Map<string, HTMLImageElement>();
  /** The display copy made beside each in-memory preview, by the preview's url. */
  private readonly displays = new Map<string, string>();
  /** Preview addresses being decoded again for a photo that came back near the current one. */
  private readonly redecoding = new Set<string>();
  /** The first photo of a folder being opened, started before its session is set up. */
  private warming: { url: string; decoded: Promise<HTMLImageElement | null> } | null = null;

  constructor(
    private readonly invoke: Invoke,
    private readonly session: () => LoaderSession,
    private readonly urls: ObjectUrls = browserUrls,
    private readonly thumbnail: Thumbnailer = deferredThumbnail,
    private readonly predecode: Predecoder = browserPredecode,
    private readonly readFailure: FailureReader = browserFailureReader,
    private readonly prepare: Preparer = browserPrepare,
    private readonly copyKind: () => CopyKind = cardCopyKind,
    private readonly readDamage: DamageReader = browserDamageReader,
  ) {}

  /** Positions whose load is running in the current culling session. */
  get inFlight(): ReadonlySet<number> {
    return this.running;
  }

  /** A new culling session starts with nothing in flight and no previews of the old one. */
  clear(): void {
    this.running = new Set();
    this.pictures.clear();
    for (const picture of this.decoded.values()) releasePicture(picture);
    this.decoded.clear();
    this.displays.clear();
    this.redecoding.clear();
    for (const url of this.owned) {
      this.urls.revoke(url);
    }
    this.owned.clear();
  }

  /**
   * Starts the picture of the photo a folder opens on while its saved session is read: the
   * backend makes it and the web view decodes it meanwhile, so that the first card has it as
   * soon as it mounts. Only a photo with a preview address is started; the first load after
   * this takes it over, or lets it go when it is for another photo.
   */
  warm(photo: Photo): void {
    const preview = this.addressOf(photo, decodePriority(0));
    if (preview === null) return;
    const url = preview.displayUrl ?? preview.url;
    this.warming = { url, decoded: this.predecode(url).catch(() => null) };
  }

  prefetch(index: number): void {
    const count = this.session().photos.length;
    for (const offset of prefetchOffsets) {
      const position = index + offset;
      if (position >= 0 && position < count) {
        void this.loadPreview(position, decodePriority(offset));
      }
    }
  }

  /**
   * Starts the photo three ahead, at the lowest priority. A RAW file without an embedded
   * preview takes dcraw's full decode (a quarter of a second of CPU, much longer while another
   * program keeps a core busy), which the two-ahead window alone does not finish by the time
   * the user reaches it at three photos a second; started a photo earlier, it does. The
   * backend's queue runs the current and the next photo before it.
   *
   * The photo five ahead is only prepared: the backend makes its preview (a full decode starts
   * over a second and a half before the user reaches it) while the web view neither receives
   * nor decodes anything for it yet. It is asked for first, so that the three-ahead load, the
   * newer request at the same priority, runs before it.
   */
  lookAhead(index: number): void {
    this.prepareAhead(index + prepareOffset);
    void this.loadPreview(index + lookAheadOffset, decodePriority(lookAheadOffset));
  }

  private prepareAhead(position: number): void {
    const photo = this.session().photos[position];
    if (photo === undefined || photo.url !== null || photo.loading || photo.removed) return;
    if (photo.error !== null) return;
    const preview = this.addressOf(photo, decodePriority(prepareOffset));
    if (preview !== null) this.prepare(preview.displayUrl ?? preview.url);
  }

  async loadPreview(position: number, priority = decodePriority(lookAheadOffset)): Promise<void> {
    const start = this.session();
    const photo = start.photos[position];
    const running = this.running;
    if (photo !== undefined && photo.url !== null && !photo.removed) {
      this.decodeAgain(photo.displayUrl ?? photo.url, start.generation);
      return;
    }
    if (
      photo === undefined ||
      photo.url !== null ||
      photo.loading ||
      photo.error !== null ||
      photo.removed ||
      running.has(position)
    ) {
      return;
    }
    running.add(position);
    start.setPhotoLoading(position, true);
    try {
      const {
        preview: { url, displayUrl },
        decoded,
      } = await this.shownPreview(photo, priority);
      const shown = displayUrl ?? url;
      if (this.session().generation !== start.generation) {
        this.forget(url);
        return;
      }
      this.session().setPhotoUrl(position, url, displayUrl);
      if (decoded !== null && (this.owned.has(shown) || isPreviewUrl(shown))) {
        this.decoded.set(shown, decoded);
      }
      if (!photo.thumbUrl) {
        void this.makeThumb(position, shown, decoded, start.generation);
      }
      if (isPreviewUrl(shown) && !photo.damage && mayShowDamage(photo)) {
        void this.noteDamage(position, shown, start.generation);
      }
      if (photo.isRaw && decoded !== null && isPreviewUrl(shown)) {
        void this.developSmall(position, photo, decoded, start.generation);
      }
    } catch (error) {
      if (this.session().generation === start.generation) {
        const text = error instanceof Error ? error.message : "";
        this.session().setPhotoError(position, text || "Failed to decode");
      }
    } finally {
      running.delete(position);
    }
  }

  /**
   * Swaps a RAW file's small camera preview, shown meanwhile, for its sensor data developed,
   * once that is decoded (so the card never shows an empty frame). A file dcraw cannot develop
   * keeps its preview.
   */
  private async developSmall(
    position: number,
    photo: Photo,
    shown: HTMLImageElement,
    generation: number,
  ): Promise<void> {
    const small = longSideOf(shown);
    // A picture whose size is not known (NaN) is left as it is.
    if (photo.filePath === null || !(small > 0) || small >= developBelowPx) return;
    const version = { size: photo.fileSize, mtime: photo.file.modifiedNs };
    const url = previewUrl(photo.filePath, version, "developed", "rest");
    const developed = await this.predecode(url).catch(() => null);
    if (developed === null) return;
    const session = this.session();
    const now = session.photos[position];
    if (
      session.generation !== generation ||
      now === undefined ||
      now.url === null ||
      now.removed ||
      longSideOf(developed) <= small
    ) {
      releasePicture(developed);
      return;
    }
    this.dropDecoded(now.displayUrl ?? now.url);
    session.setPhotoUrl(position, url, url);
    this.decoded.set(url, developed);
  }

  async rawPreviewFromFile(file: SourceFile, priority?: PreviewPriority): Promise<Preview> {
    const args = { ...(await bytesOf(file)), priority };
    return this.jpegPreview(await this.call(this.invoke("decode_raw_bytes", args)));
  }

  /** The JPEG rendition of a chosen or dropped TIFF or HEIC, made by the backend. */
  async renditionFromFile(file: SourceFile, priority?: PreviewPriority): Promise<Preview> {
    const args = { ...(await bytesOf(file)), priority };
    const answer = await this.call(this.invoke("jpeg_rendition_bytes", args));
    return this.jpegPreview(answer, "This picture cannot be shown");
  }

  /** The decoded card picture at `url` of a photo near the current one, if there is one. */
  decodedPicture(url: string): HTMLImageElement | null {
    return this.decoded.get(url) ?? null;
  }

  /**
   * Lets previews far from `index` go; they are loaded again when the user comes back. Decoded
   * pictures are held only from one behind to three ahead: a decoded 2400-pixel picture is
   * 15 MB.
   */
  releaseOutside(index: number, behind: number, ahead: number): void {
    const session = this.session();
    session.photos.forEach((photo, position) => {
      const near = position >= index - 1 && position <= index + lookAheadOffset;
      if (!near && photo.url !== null) {
        this.dropDecoded(photo.displayUrl ?? photo.url);
      }
      const far = position < index - behind || position > index + ahead;
      // Only in-memory previews cost memory; file addresses stay.
      if (far && photo.url !== null && this.owned.has(photo.url)) {
        session.releasePreview(position);
        this.forget(photo.url);
      }
    });
  }

  /**
   * The picture the card will show, decoded. A preview address that gives no picture fails
   * the load with the reason it answered; any other picture that cannot be decoded ahead is
   * left to the card.
   */
  private async decodeShown(photo: Photo, shown: string): Promise<HTMLImageElement | null> {
    const warmed = this.warming;
    this.warming = null;
    if (warmed?.url === shown) {
      // A picture the web view could not decode is asked for again below, for its reason.
      const decoded = await warmed.decoded;
      if (decoded !== null) return decoded;
    } else if (warmed !== null) {
      // The session opened on another photo; the web view may drop this picture.
      void warmed.decoded.then((decoded) => decoded && releasePicture(decoded));
    }
    if (!isPreviewUrl(shown)) {
      return this.predecode(shown).catch(() => null);
    }
    try {
      return await this.predecode(shown);
    } catch {
      const reason = await this.readFailure(shown);
      const fallback = photo.isRaw ? "RAW decode failed" : "This picture cannot be shown";
      throw new PreviewFailure(reason ?? fallback);
    }
  }

  /**
   * Decodes again the card picture of a photo that came back near the current one, so that
   * reaching it paints a ready picture. The bytes come from the web view's or the backend's
   * cache; only addresses get here, in-memory previews are made again instead.
   */
  private decodeAgain(shown: string, generation: number): void {
    if (!isPreviewUrl(shown) || this.decoded.has(shown) || this.redecoding.has(shown)) {
      return;
    }
    this.redecoding.add(shown);
    this.predecode(shown)
      .then((decoded) => {
        if (decoded !== null && this.session().generation === generation) {
          this.decoded.set(shown, decoded);
        }
      })
      .catch(() => undefined)
      .finally(() => this.redecoding.delete(shown));
  }

  private async noteDamage(position: number, shown: string, generation: number): Promise<void> {
    const reason = await this.readDamage(shown);
    if (reason !== null && this.session().generation === generation) {
      this.session().setPhotoDamage?.(position, reason);
    }
  }

  private async makeThumb(
    position: number,
    url: string,
    decoded: ImageBitmapSource | null,
    generation: number,
  ): Promise<void> {
    if (isPreviewUrl(url)) {
      // The backend makes the row's picture from the copy the card has just drawn; the row
      // asks for it once the card has painted.
      await afterPaint();
      if (this.session().generation === generation) {
        this.session().setPhotoThumb(position, thumbUrlOf(url));
      }
      return;
    }
    // In-memory previews get a thumbnail made here: from the picture already decoded, or
    // failing that from the content. Files shown as they are on disk are read by the list.
    const content = this.pictures.get(url);
    if (content === undefined) {
      return;
    }
    let small: Blob | null = null;
    try {
      // The decoded picture spares the web view a second decode of a large preview.
      small = await this.thumbnail(decoded ?? content);
    } catch {
      // Recorded below: the row shows the extension instead.
    }
    if (this.session().generation === generation) {
      this.session().setPhotoThumb(position, small === null ? null : this.own(small));
    }
  }

  /**
   * The preview addresses of a photo with a path (null for chosen and dropped files): the
   * camera's preview of a RAW file, the rendition of a TIFF or HEIC, a large JPEG reduced for
   * the card (a small one is served as it is).
   */
  private addressOf(photo: Photo, priority: PreviewPriority): Preview | null {
    if (photo.filePath === null) {
      return null;
    }
    const version = { size: photo.fileSize, mtime: photo.file.modifiedNs };
    return {
      url: previewUrl(photo.filePath, version, "full", priority),
      displayUrl: previewUrl(photo.filePath, version, this.copyKind(), priority),
    };
  }

  /**
   * A photo's preview with the picture the card shows decoded. A RAW file without a preview of
   * its own (or one that cannot be read) shows the JPEG the camera wrote beside it; failing that
   * too, the card tells why the RAW failed.
   */
  private async shownPreview(
    photo: Photo,
    priority: PreviewPriority,
  ): Promise<{ preview: Preview; decoded: HTMLImageElement | null }> {
    try {
      return await this.decodedPreview(photo, priority);
    } catch (error) {
      const companion = photo.companion;
      if (!photo.isRaw || !companion) throw error;
      const jpeg: Photo = { ...photo, ...companion, isRaw: false, companion: null };
      return this.decodedPreview(jpeg, priority).catch(() => Promise.reject(error));
    }
  }

  private async decodedPreview(
    photo: Photo,
    priority: PreviewPriority,
  ): Promise<{ preview: Preview; decoded: HTMLImageElement | null }> {
    // An address is at hand at once, so the web view starts on it in this same turn.
    const preview = this.addressOf(photo, priority) ?? (await this.previewUrl(photo, priority));
    // The card and the inspector draw the display copy where there is one: the full preview
    // (24 megapixels from some cameras) is decoded only when the zoom view shows it.
    const decoded = await this.decodeShown(photo, preview.displayUrl ?? preview.url);
    return { preview, decoded };
  }

  private async previewUrl(photo: Photo, priority: PreviewPriority): Promise<Preview> {
    if (photo.isRaw) {
      return this.rawPreviewFromFile(photo.file, priority);
    }
    if (needsRendition(photo.file.name)) {
      return this.renditionFromFile(photo.file, priority);
    }
    return { url: this.own(contentOf(photo.file)), displayUrl: null };
  }

  private async call(answer: Promise<DecodeResult | null>): Promise<DecodeResult | null> {
    try {
      return await answer;
    } catch {
      // A call that fails at the bridge carries no text of its own for the card.
      throw new PreviewFailure("");
    }
  }

  private jpegPreview(result: DecodeResult | null, failure = "RAW decode failed"): Preview {
    if (!result?.jpeg) {
      throw new PreviewFailure(result?.error || failure);
    }
    const url = this.own(jpegBlob(result.jpeg));
    if (!result.displayJpeg) {
      return { url, displayUrl: null };
    }
    const displayUrl = this.own(jpegBlob(result.displayJpeg));
    this.displays.set(url, displayUrl);
    return { url, displayUrl };
  }

  private dropDecoded(url: string): void {
    const picture = this.decoded.get(url);
    if (picture !== undefined) {
      this.decoded.delete(url);
      releasePicture(picture);
    }
  }

  private own(blob: Blob): string {
    const url = this.urls.create(blob);
    this.owned.add(url);
    this.pictures.set(url, blob);
    return url;
  }

  private forget(url: string): void {
    this.pictures.delete(url);
    this.dropDecoded(url);
    if (this.owned.delete(url)) {
      this.urls.revoke(url);
    }
    const displayUrl = this.displays.get(url);
    if (displayUrl !== undefined) {
      this.displays.delete(url);
      this.forget(displayUrl);
    }
  }
}

function jpegBlob(base64: string): Blob {
  return new Blob([base64ToBytes(base64)], { type: "image/jpeg" });
}

async function bytesOf(file: SourceFile): Promise<{ filename: string; data: string }> {
  const bytes = new Uint8Array(await contentOf(file).arrayBuffer());
  return { filename: file.name, data: bytesToBase64(bytes) };
}

function contentOf(file: SourceFile): Blob {
  if (file.content === undefined) {
    throw new PreviewFailure(`${file.name} has no readable content`);
  }
  return file.content;
}
