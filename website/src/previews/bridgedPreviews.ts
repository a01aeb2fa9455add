// Previews of chosen and dropped files, which have no path for a preview address: their bytes
// cross the bridge to the backend (a RAW file's preview, a TIFF's or HEIC's rendition) or are
// shown as they are, from object URLs this class makes, owns and revokes.

import { base64ToBytes, bytesToBase64 } from "../bridge/base64";
import type { DecodeResult, Invoke } from "../bridge/commands";
import type { SourceFile } from "../session/types";
import { PreviewFailure, type Preview } from "./preview";
import type { PreviewPriority } from "./previewUrl";

export interface ObjectUrls {
  create(blob: Blob): string;
  revoke(url: string): void;
}

const browserUrls: ObjectUrls = {
  create: (blob) => URL.createObjectURL(blob),
  revoke: (url) => URL.revokeObjectURL(url),
};

export class BridgedPreviews {
  /** Object URLs made here and still owned. */
  private readonly owned = new Set<string>();
  /** The content behind each owned URL, for making its list thumbnail. */
  private readonly contents = new Map<string, Blob>();
  /** The display copy made beside each preview, by the preview's URL. */
  private readonly displays = new Map<string, string>();

  constructor(
    private readonly invoke: Invoke,
    private readonly urls: ObjectUrls = browserUrls,
  ) {}

  /** A RAW file's preview, made by the backend from the file's bytes. */
  async rawPreview(file: SourceFile, priority?: PreviewPriority): Promise<Preview> {
    const args = { ...(await bytesOf(file)), priority };
    return this.jpegPreview(await answerOf(this.invoke("decode_raw_bytes", args)));
  }

  /** The JPEG rendition of a chosen or dropped TIFF or HEIC, made by the backend. */
  async rendition(file: SourceFile, priority?: PreviewPriority): Promise<Preview> {
    const args = { ...(await bytesOf(file)), priority };
    const answer = await answerOf(this.invoke("jpeg_rendition_bytes", args));
    return this.jpegPreview(answer, "This picture cannot be shown");
  }

  /** A file the web view draws as it is (JPEG, PNG, WebP), from its own content. */
  asItIs(file: SourceFile): Preview {
    return { url: this.own(contentOf(file)), displayUrl: null };
  }

  /** Whether `url` is an object URL made here and not yet let go. */
  owns(url: string): boolean {
    return this.owned.has(url);
  }

  /** The content behind an owned URL. */
  contentOf(url: string): Blob | undefined {
    return this.contents.get(url);
  }

  /** An object URL for `blob`, owned here until it is forgotten. */
  own(blob: Blob): string {
    const url = this.urls.create(blob);
    this.owned.add(url);
    this.contents.set(url, blob);
    return url;
  }

  /**
   * Lets a preview go, with its display copy: revokes their URLs and answers every URL let go,
   * so that the caller drops what it holds for them.
   */
  forget(url: string): string[] {
    this.contents.delete(url);
    if (this.owned.delete(url)) this.urls.revoke(url);
    const displayUrl = this.displays.get(url);
    if (displayUrl === undefined) return [url];
    this.displays.delete(url);
    return [url, ...this.forget(displayUrl)];
  }

  /** Revokes every URL made here (a new culling session starts). */
  clear(): void {
    this.contents.clear();
    this.displays.clear();
    for (const url of this.owned) this.urls.revoke(url);
    this.owned.clear();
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
}

async function answerOf(answer: Promise<DecodeResult | null>): Promise<DecodeResult | null> {
  try {
    return await answer;
  } catch {
    // A call that fails at the bridge carries no text of its own for the card.
    throw new PreviewFailure("");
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
