// Pure helpers of the review screen: grouping, texts, export and deletion paths.

import type { ExportResult, TrashResult } from "../bridge/commands";
import { filesOf, namesOf } from "../session/pairing";
import type { Photo } from "../session/types";
import type { ProgressFigures } from "./progressText";
import { sizeText } from "../culling/format";
import { counted } from "../platform/wording";

/** A photo as the review screen sees it; a RAW + JPEG pair carries its JPEG as `companion`. */
export type ReviewPhoto = Pick<Photo, "file" | "filePath" | "fileSize" | "decision" | "companion"> &
  Partial<Pick<Photo, "sidecarNotice" | "removed" | "stars">>;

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
  /** Photos copied whole; as many as `succeeded` where no photo is a pair. */
  photos?: number;
}

export type ExportState =
  | { state: "idle" }
  | { state: "running"; operation: string; progress: ProgressFigures; cancelling: boolean }
  | { state: "done"; result: ExportSummary }
  | { state: "error"; error: string };

export const NO_FOLDER_ERROR = 'No folder path available. Open photos via "Open Folder" first.';

/**
 * Groups in the order of the photo list; undecided photos are listed nowhere on screen. Photos
 * whose files this window moved to the Trash or deleted are in no group: nothing is done with
 * them again.
 */
export function groupPhotos<P extends Pick<Photo, "decision" | "removed">>(
  photos: readonly P[],
): ReviewGroups<P> {
  const groups: ReviewGroups<P> = { star: [], keep: [], del: [], undecided: [] };
  for (const photo of photos) {
    if (photo.removed) continue;
    if (photo.decision === "star") groups.star.push(photo);
    else if (photo.decision === "keep") groups.keep.push(photo);
    else if (photo.decision === "delete") groups.del.push(photo);
    else groups.undecided.push(photo);
  }
  return groups;
}

export function summaryLine(total: number, undecided: number): string {
  return `${counted(total, "photo")} · ${undecided > 0 ? `${undecided} unreviewed` : "all reviewed"}`;
}

/** The screen's title: "Culling complete 🎯" only once no photo is left undecided. */
export function reviewTitle(undecided: number): string {
  return undecided === 0 ? "Culling complete 🎯" : `${counted(undecided, "photo")} still undecided`;
}

/** "Move 1 file to Trash", "Permanently delete 9 files". */
export function deleteButtonText(mode: "trash" | "permanent", files: number): string {
  return mode === "trash"
    ? `🗑️ Move ${counted(files, "file")} to Trash`
    : `⚠️ Permanently delete ${counted(files, "file")}`;
}

export function deleteQuestion(mode: "trash" | "permanent", files: number): string {
  return mode === "trash"
    ? `Move ${counted(files, "file")} to Trash?`
    : `⚠️ Permanently delete ${counted(files, "file")}? This cannot be undone.`;
}

/** "✅ 15 files moved to Trash", "✅ 1 file permanently deleted". */
export function deleteDoneText(mode: "trash" | "permanent", files: number): string {
  return `✅ ${counted(files, "file")} ${mode === "trash" ? "moved to Trash" : "permanently deleted"}`;
}

/** "1 file → /Favourites" */
export function exportButtonCount(files: number, folder: "Favourites" | "Keeps"): string {
  return `${counted(files, "file")} → /${folder}`;
}

/** Bytes as mebibytes with one decimal ("24.6 MB"), under one mebibyte as kibibytes ("38 KB"). */
export function formatMegabytes(bytes: number): string {
  return sizeText(bytes).replace(" ", "");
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

/**
 * How many photos of `group` an export copied whole: each of its files reported copied
 * (a RAW + JPEG pair counts once, and only with both files).
 */
export function copiedPhotos(
  group: readonly ReviewPhoto[],
  sourcePaths: readonly string[],
  result: ExportResult,
): number {
  const copied = new Set((result.results ?? []).filter((r) => r.success).map((r) => r.file));
  let at = 0;
  let count = 0;
  for (const photo of group) {
    const files = filesOf(photo).length;
    if (sourcePaths.slice(at, at + files).every((path) => copied.has(path))) count += 1;
    at += files;
  }
  return count;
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

/**
 * "✓ 2 favourites copied to " — the bold "/Favourites" follows in the view. Where the photos'
 * pairs make the files more than the photos, both are said: "✓ 8 favourites · 9 files copied to ".
 */
export function copiedText(count: number, noun: "favourite" | "keep", files = count): string {
  const photos = counted(count, noun);
  return files === count
    ? `✓ ${photos} copied to `
    : `✓ ${photos} · ${counted(files, "file")} copied to `;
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
