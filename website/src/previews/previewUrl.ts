// The addresses under which the window shell serves a photo's preview: the JPEG bytes of the
// camera's preview, of the developed picture or of a rendition, made once by the backend and
// kept in its caches. The page never holds a preview's bytes itself.

import { encodedPath } from "./encodedPath";

/**
 * The picture reduced for display (2400 pixels on the long side), reduced further for a card
 * box of up to 1200 screen pixels (1200 to 1600 pixels), the list row's picture (an eighth of
 * the card copy), the whole preview, or a RAW file's sensor data developed (2400 pixels).
 */
export const previewKinds = ["display", "card", "thumb", "full", "developed"] as const;
export type PreviewKind = (typeof previewKinds)[number];

/** The reduced copies: the ones a card and the inspector draw. */
export type CopyKind = Exclude<PreviewKind, "full" | "thumb" | "developed">;

/** Where the backend queues the request: the current photo before the next before the rest. */
export type PreviewPriority = "current" | "next" | "rest";

/** What tells one version of a file from another: its size, and its modification time. */
export interface PreviewVersion {
  size: number;
  /** Nanoseconds since the epoch, as the listing writes them. */
  mtime?: string | number | null;
}

/** The version of a photo's file: the size and modification time the listing gave. */
export function versionOf(photo: {
  fileSize: number;
  file?: { modifiedNs?: string };
}): PreviewVersion {
  return { size: photo.fileSize, mtime: photo.file?.modifiedNs };
}

export function previewUrl(
  path: string,
  version: PreviewVersion,
  kind: PreviewKind,
  priority: PreviewPriority,
): string {
  const v = version.mtime == null ? `${version.size}` : `${version.size}-${version.mtime}`;
  return `preview://localhost${encodedPath(path)}?v=${v}&kind=${kind}&priority=${priority}`;
}

export function isPreviewUrl(url: string): boolean {
  return url.startsWith("preview:");
}

/** The list row's picture of the photo whose preview address is `url`, asked for last. */
export function thumbUrlOf(url: string): string {
  const [address = "", query = ""] = url.split("?", 2);
  const kept = query.split("&").filter((pair) => !/^(kind|priority)=/.test(pair) && pair !== "");
  return `${address}?${[...kept, "kind=thumb", "priority=rest"].join("&")}`;
}

/** The copy a preview address asks for: a card copy, else a display copy (blob addresses too). */
export function copyKindOf(url: string): CopyKind {
  return isPreviewUrl(url) && /[?&]kind=card(&|$)/.test(url) ? "card" : "display";
}

/** The queue's name for a photo at `offset` from the current one. */
export function priorityOf(offset: number): PreviewPriority {
  return offset === 0 ? "current" : offset === 1 ? "next" : "rest";
}
