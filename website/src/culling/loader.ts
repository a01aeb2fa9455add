// PreviewLoader: gives the photos around the current position a displayable picture and
// records each outcome on the photo. Loads are addressed by position and never cancelled;
// a result that arrives after its culling session was replaced is dropped.
//
// A photo with a path (a listed folder) is shown from the window shell's preview address: the
// web view fetches the JPEG bytes and decodes them off the page's thread, and the page never
// holds them. Only chosen and dropped files, which have no path, cross the bridge as bytes
// (`BridgedPreviews`). The decoded pictures the cards show are held by `DecodedPictures`.

import type { Photo } from "../session/types";
import type { Invoke } from "../bridge/commands";
import { afterPaint } from "../platform/frames";
import { releasePicture } from "../platform/pictures";
import { BridgedPreviews, type ObjectUrls } from "../previews/bridgedPreviews";
import { DecodedPictures } from "../previews/decodedPictures";
import { PreviewFailure, type Preview } from "../previews/preview";
import {
  browserDamageReader,
  browserFailureReader,
  browserPredecode,
  browserPrepare,
  type DamageReader,
  type FailureReader,
  type Predecoder,
  type Preparer,
} from "../previews/previewFetches";
import {
  isPreviewUrl,
  previewUrl,
  priorityOf,
  thumbUrlOf,
  versionOf,
  type CopyKind,
  type PreviewPriority,
} from "../previews/previewUrl";
import { deferredThumbnail, type Thumbnailer } from "../previews/thumbnails";
import { cardCopyKind } from "./card";
import { formatOf } from "../session/formats";
import type { Sequence } from "../session/sequence";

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

/** How the loader reaches the web view and the backend; each part has the browser's own. */
export interface LoaderParts {
  urls?: ObjectUrls;
  thumbnail?: Thumbnailer;
  predecode?: Predecoder;
  readFailure?: FailureReader;
  prepare?: Preparer;
  /** The reduced copy the cards ask for, at the time of each load. */
  copyKind?: () => CopyKind;
  readDamage?: DamageReader;
}

/**
 * The photos whose picture may be a damaged file's: JPEG files, which the backend serves as
 * they are when sound. A camera's damaged preview is refused there and never shown.
 */
export function mayShowDamage(photo: Photo): boolean {
  return !photo.isRaw && formatOf(photo.file.name)?.name === "JPEG";
}

/**
 * Formats the web view cannot draw. With a path the window shell serves them as a JPEG
 * rendition; chosen or dropped, their bytes go to the backend for the same rendition.
 */
export function needsRendition(name: string): boolean {
  return formatOf(name)?.route === "rendition";
}

export const prefetchOffsets = [-1, 0, 1, 2] as const;

/**
 * The photo `offset` places from `index` in the order shown (-1 when there is none); without a
 * sequence the session's own order.
 */
function shownAt(index: number, offset: number, sequence: Sequence | undefined): number {
  if (sequence === undefined) return index + offset;
  if (offset === 0) return index;
  const rank = sequence.rankOf(index);
  const target = rank + offset;
  return rank < 0 || target < 0 || target >= sequence.positions.length
    ? -1
    : sequence.positionAt(target);
}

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
  private readonly bridged: BridgedPreviews;
  private readonly decoded: DecodedPictures;
  private readonly thumbnail: Thumbnailer;
  private readonly predecode: Predecoder;
  private readonly readFailure: FailureReader;
  private readonly prepare: Preparer;
  private readonly copyKind: () => CopyKind;
  private readonly readDamage: DamageReader;

  constructor(
    invoke: Invoke,
    private readonly session: () => LoaderSession,
    parts: LoaderParts = {},
  ) {
    this.predecode = parts.predecode ?? browserPredecode;
    this.bridged = new BridgedPreviews(invoke, parts.urls);
    this.decoded = new DecodedPictures(this.predecode, lookAheadOffset);
    this.thumbnail = parts.thumbnail ?? deferredThumbnail;
    this.readFailure = parts.readFailure ?? browserFailureReader;
    this.prepare = parts.prepare ?? browserPrepare;
    this.copyKind = parts.copyKind ?? cardCopyKind;
    this.readDamage = parts.readDamage ?? browserDamageReader;
  }

  /** Positions whose load is running in the current culling session. */
  get inFlight(): ReadonlySet<number> {
    return this.running;
  }

  /** A new culling session starts with nothing in flight and no previews of the old one. */
  clear(): void {
    this.running = new Set();
    this.decoded.clear();
    this.bridged.clear();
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
    this.decoded.warm(preview.displayUrl ?? preview.url);
  }

  /** Loads the photos around `index`, the ones before and after it in `sequence` (as shown). */
  prefetch(index: number, sequence?: Sequence): void {
    const count = this.session().photos.length;
    for (const offset of prefetchOffsets) {
      const position = shownAt(index, offset, sequence);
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
  lookAhead(index: number, sequence?: Sequence): void {
    this.prepareAhead(shownAt(index, prepareOffset, sequence));
    void this.loadPreview(
      shownAt(index, lookAheadOffset, sequence),
      decodePriority(lookAheadOffset),
    );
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
      const stillWanted = () => this.session().generation === start.generation;
      this.decoded.decodeAgain(photo.displayUrl ?? photo.url, stillWanted);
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
      if (decoded !== null && (this.bridged.owns(shown) || isPreviewUrl(shown))) {
        this.decoded.keep(shown, decoded);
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
    const url = previewUrl(photo.filePath, versionOf(photo), "developed", "rest");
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
    this.decoded.drop(now.displayUrl ?? now.url);
    session.setPhotoUrl(position, url, url);
    this.decoded.keep(url, developed);
  }

  /** The decoded card picture at `url` of a photo near the current one, if there is one. */
  decodedPicture(url: string): HTMLImageElement | null {
    return this.decoded.get(url);
  }

  /**
   * Lets previews far from `index` go; they are loaded again when the user comes back. Decoded
   * pictures are held only from one behind to three ahead: a decoded 2400-pixel picture is
   * 15 MB.
   */
  releaseOutside(index: number, behind: number, ahead: number, sequence?: Sequence): void {
    const session = this.session();
    // Distances count the photos shown between; a photo not shown is as far as can be.
    const here = sequence ? sequence.rankOf(index) : index;
    const placeOf = (position: number) => {
      const rank = sequence ? sequence.rankOf(position) : position;
      return rank < 0 || here < 0 ? Number.POSITIVE_INFINITY : rank;
    };
    session.photos.forEach((photo, position) => {
      const place = placeOf(position);
      if (!this.decoded.holds(place, here) && photo.url !== null) {
        this.decoded.drop(photo.displayUrl ?? photo.url);
      }
      const far = place < here - behind || place > here + ahead;
      // Only in-memory previews cost memory; file addresses stay.
      if (far && photo.url !== null && this.bridged.owns(photo.url)) {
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
    const warmed = this.decoded.takeWarmed(shown);
    if (warmed !== undefined) {
      // A picture the web view could not decode is asked for again below, for its reason.
      const decoded = await warmed;
      if (decoded !== null) return decoded;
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
    const content = this.bridged.contentOf(url);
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
      this.session().setPhotoThumb(position, small === null ? null : this.bridged.own(small));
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
    const version = versionOf(photo);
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
    const preview = this.addressOf(photo, priority) ?? (await this.bridgedPreview(photo, priority));
    // The card and the inspector draw the display copy where there is one: the full preview
    // (24 megapixels from some cameras) is decoded only when the zoom view shows it.
    const decoded = await this.decodeShown(photo, preview.displayUrl ?? preview.url);
    return { preview, decoded };
  }

  /** The preview of a chosen or dropped file, from its bytes. */
  private async bridgedPreview(photo: Photo, priority: PreviewPriority): Promise<Preview> {
    if (photo.isRaw) {
      return this.bridged.rawPreview(photo.file, priority);
    }
    if (needsRendition(photo.file.name)) {
      return this.bridged.rendition(photo.file, priority);
    }
    return this.bridged.asItIs(photo.file);
  }

  /** Lets a preview go: its object URLs, where it has them, and its decoded pictures. */
  private forget(url: string): void {
    for (const gone of this.bridged.forget(url)) this.decoded.drop(gone);
  }
}
