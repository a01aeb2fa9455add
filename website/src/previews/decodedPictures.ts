// The decoded-picture window: the pictures the cards show, decoded ahead for the photos around
// the current one, by the address of that picture. A decoded 2400-pixel picture is 15 MB, so
// only a few are held, and each one let go is released to the web view at once.

import { releasePicture } from "../platform/pictures";
import type { Predecoder } from "./previewFetches";
import { isPreviewUrl } from "./previewUrl";

/** How many photos behind the current one keep their decoded picture. */
export const decodedBehind = 1;

export class DecodedPictures {
  private readonly pictures = new Map<string, HTMLImageElement>();
  /** Preview addresses being decoded again for a photo that came back near the current one. */
  private readonly redecoding = new Set<string>();
  /** The first photo of a folder being opened, started before its session is set up. */
  private warming: { url: string; decoded: Promise<HTMLImageElement | null> } | null = null;

  /** `ahead`: how many photos past the current one keep their decoded picture. */
  constructor(
    private readonly predecode: Predecoder,
    private readonly ahead: number,
  ) {}

  /** Whether the photo at `position` keeps its decoded picture while `index` is current. */
  holds(position: number, index: number): boolean {
    return position >= index - decodedBehind && position <= index + this.ahead;
  }

  get(url: string): HTMLImageElement | null {
    return this.pictures.get(url) ?? null;
  }

  has(url: string): boolean {
    return this.pictures.has(url);
  }

  keep(url: string, picture: HTMLImageElement): void {
    this.pictures.set(url, picture);
  }

  /** Lets the web view drop the picture decoded for `url`, if one is held. */
  drop(url: string): void {
    const picture = this.pictures.get(url);
    if (picture !== undefined) {
      this.pictures.delete(url);
      releasePicture(picture);
    }
  }

  /** Lets every picture go (a new culling session starts). */
  clear(): void {
    for (const picture of this.pictures.values()) releasePicture(picture);
    this.pictures.clear();
    this.redecoding.clear();
  }

  /**
   * Starts decoding the picture of the photo a folder opens on while its saved session is read.
   * The next `takeWarmed` takes it over, or lets it go when it is for another picture.
   */
  warm(url: string): void {
    this.warming = { url, decoded: this.predecode(url).catch(() => null) };
  }

  /**
   * The picture warmed for `url` (null when it could not be decoded), or undefined when none
   * was: a warmed picture of another address is let go.
   */
  takeWarmed(url: string): Promise<HTMLImageElement | null> | undefined {
    const warmed = this.warming;
    this.warming = null;
    if (warmed?.url === url) return warmed.decoded;
    // The session opened on another photo; the web view may drop this picture.
    if (warmed !== null) void warmed.decoded.then((decoded) => decoded && releasePicture(decoded));
    return undefined;
  }

  /**
   * Decodes again the picture of a photo that came back near the current one, so that reaching
   * it paints a ready picture; kept while `wanted` still says so. The bytes come from the web
   * view's or the backend's cache; only preview addresses get here, in-memory previews are made
   * again instead.
   */
  decodeAgain(url: string, wanted: () => boolean): void {
    if (!isPreviewUrl(url) || this.pictures.has(url) || this.redecoding.has(url)) return;
    this.redecoding.add(url);
    this.predecode(url)
      .then((decoded) => {
        if (decoded !== null && wanted()) this.pictures.set(url, decoded);
      })
      .catch(() => undefined)
      .finally(() => this.redecoding.delete(url));
  }
}
