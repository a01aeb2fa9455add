// Pure helpers of the review screen: grouping, texts, export and deletion paths.

import type { ExportResult, TrashResult } from "../bridge/commands";
import { filesOf, namesOf } from "../session/pairing";
import type { Photo } from "../session/types";
import type { ProgressFigures } from "./progressText";

/** A photo as the review screen sees it; a RAW + JPEG pair carries its JPEG as `companion`. */
export type ReviewPhoto = Pick<Photo, "file" | "filePath" | "fileSize" | "decision" | "companion"> &
  Partial<Pick<Photo, "sidecarNotice">>;

export interface ReviewGroups<P> {
  star: P[];
  keep: P[];
  del: P[];
  undecided: P[];
}

export interface ExportSummary {
  succeeded: number;
  failed: number;
  destDir: string;
  errors: string[];
  /** Files never copied because the export was cancelled. */
  notCopied: number;
}

export type ExportState =
  | { state: "idle" }
  | { state: "running"; operation: string; progress: ProgressFigures; cancelling: boolean }
  | { state: "done"; result: ExportSummary }
  | { state: "error"; error: string };

export const NO_FOLDER_ERROR = 'No folder path available. Open photos via "Open Folder" first.';

/** Groups in the order of the photo list; undecided photos are listed nowhere on screen. */
export function groupPhotos<P extends Pick<Photo, "decision">>(
  photos: readonly P[],
): ReviewGroups<P> {
  const groups: ReviewGroups<P> = { star: [], keep: [], del: [], undecided: [] };
  for (const photo of photos) {
    if (photo.decision === "star") groups.star.push(photo);
    else if (photo.decision === "keep") groups.keep.push(photo);
    else if (photo.decision === "delete") groups.del.push(photo);
    else groups.undecided.push(photo);
  }
  return groups;
}

export function summaryLine(total: number, undecided: number): string {
  return `${total} photos · ${undecided > 0 ? `${undecided} unreviewed` : "all reviewed"}`;
}

/** Bytes as mebibytes with one decimal, e.g. "24.6MB". */
export function formatMegabytes(bytes: number): string {
  return `${(bytes / 1024 / 1024).toFixed(1)}MB`;
}

/** The file names of a group (both of a pair), one per line, no trailing line feed. */
export function namesText(group: readonly ReviewPhoto[]): string {
  return group.flatMap(namesOf).join("\n");
}

/** How many files a group's photos have: a RAW + JPEG pair is two. */
export function fileCount(group: readonly ReviewPhoto[]): number {
  return group.reduce((sum, p) => sum + (p.companion ? 2 : 1), 0);
}

/** Everything after the last "/" (the whole text when there is none). */
export function lastComponent(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

function parentFolder(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}

/**
 * Folder an export goes into and where photos without a path are taken from: the trimmed
 * folder text, else the folder of the group's first photo with a path, else null.
 */
export function exportTarget(group: readonly ReviewPhoto[], folderText: string): string | null {
  const typed = folderText.trim();
  if (typed !== "") return typed;
  const withPath = group.find((p) => p.filePath !== null && p.filePath !== "");
  if (withPath?.filePath) {
    const parent = parentFolder(withPath.filePath);
    return parent === "" ? null : parent;
  }
  return null;
}

/**
 * Each file's own path, or the target folder joined with its name when it has none; both
 * files of a pair, the RAW file first.
 */
export function exportSources(group: readonly ReviewPhoto[], target: string): string[] {
  return group.flatMap(filesOf).map((f) => f.filePath ?? `${target}/${f.file.name}`);
}

/**
 * Paths handed to the delete commands: every file is taken from the typed folder (trimmed,
 * one trailing "/" dropped), never from the photo's own path; both files of a pair, the RAW
 * file first. Null when nothing may run.
 */
export function deletionPaths(group: readonly ReviewPhoto[], folderText: string): string[] | null {
  const folder = folderText.trim();
  if (folder === "" || group.length === 0) return null;
  const base = folder.endsWith("/") ? folder.slice(0, -1) : folder;
  // A card's photo lies in its sub-folder of the folder (DCIM/100NIKON), both files of a pair.
  return group
    .flatMap(filesOf)
    .map(({ file }) => `${base}/${file.subfolder ? `${file.subfolder}/` : ""}${file.name}`);
}

/**
 * For each path `deletionPaths` gives, the position in `photos` of the photo it belongs to
 * (−1 for a photo not among them).
 */
export function deletionPositions<P extends ReviewPhoto>(
  group: readonly P[],
  photos: readonly P[],
): number[] {
  return group.flatMap((photo) => {
    const position = photos.indexOf(photo);
    return namesOf(photo).map(() => position);
  });
}

/** The outcome of an export of `sent` files (each file handled has one entry in `results`). */
export function exportSummary(result: ExportResult, target: string, sent = 0): ExportSummary {
  const results = result.results ?? [];
  return {
    succeeded: result.succeeded ?? 0,
    failed: result.failed ?? 0,
    destDir: result.destDir || target,
    errors: results
      .filter((r) => !r.success)
      .map((r) => `${lastComponent(r.file)}: ${r.error ?? ""}`),
    notCopied: result.cancelled ? Math.max(sent - results.length, 0) : 0,
  };
}

/** "Cancelled: 375 not copied" — what a cancel left undone ("not moved", "not deleted"). */
export function cancelledText(count: number, verb: "copied" | "moved" | "deleted"): string {
  return `Cancelled: ${count} not ${verb}`;
}

/** Texts for a rejected export or delete call whose rejection carries no message. */
export const EXPORT_FAILED = "Export failed";
export const DELETE_FAILED = "Delete failed";

/**
 * What a rejected export or delete call shows: the rejection's own message (a full disk, a
 * read-only folder), or `fallback` when it carries none.
 */
export function rejectionText(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message.trim() !== "" ? message : fallback;
}

/** "✓ 2 favourites copied to " — the bold "/Favourites" follows in the view. */
export function copiedText(count: number, noun: "favourite" | "keep"): string {
  return `✓ ${count} ${noun}${count === 1 ? "" : "s"} copied to `;
}

export function failureLines(result: TrashResult): string[] {
  return result.results
    .filter((r) => !r.success)
    .map((r) => `${lastComponent(r.file)}: ${r.error ?? ""}`);
}

/**
 * The positions whose files the delete step took away, each once: `files[i]` is the path sent
 * for the photo at `positions[i]`, and every entry of the answer that succeeded names one of
 * them. A pair of which one file went counts as taken away: it is no longer whole.
 */
export function removedPositions(
  files: readonly string[],
  positions: readonly number[],
  result: TrashResult | null | undefined,
): number[] {
  const done = new Set((result?.results ?? []).filter((r) => r.success).map((r) => r.file));
  const removed = positions.filter((position, i) => position >= 0 && done.has(files[i] ?? ""));
  return [...new Set(removed)];
}
