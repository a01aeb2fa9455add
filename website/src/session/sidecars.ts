// XMP sidecars: each decision, star rating and label of a photo with a path goes to its sidecar
// as xmp:Rating and xmp:Label (when the setting is on), at most one write a second per file; the
// ratings and labels other tools left are read as hints when a folder opens. The backend does
// the XMP work on a thread of its own.

import type { Invoke, SidecarWriteResult } from "../bridge/commands";
import { invoke as bridgeInvoke } from "../bridge/invoke";
import { afterPaint } from "../platform/frames";
import { readSidecarSettings, type SidecarSettings } from "../settings/sidecarSettings";
import { hasRatings, isColorLabel, labelOf, starGlyphs, starsOf } from "./ratings";
import { useSessionStore } from "./store";
import type { ColorLabel, Decision, Photo, SidecarHint } from "./types";

/** A file's sidecar is written at most once in this many milliseconds. */
export const SIDECAR_WRITE_INTERVAL_MS = 1000;
/** Photos asked about in one hints call, so that a write never waits behind a whole folder. */
export const HINTS_BATCH = 500;

/** How long the hints wait for the first photo's preview before they are read anyway. */
export const HINTS_DELAY_MS = 1500;

/**
 * Resolves once the session's current photo has its preview (or failed to get one), or after
 * `limit` ms: the first preview of a new folder goes ahead of reading its sidecars. Null when
 * it has one already.
 */
function firstPreviewSettled(generation: number, limit = HINTS_DELAY_MS): Promise<void> | null {
  const settled = () => {
    const state = useSessionStore.getState();
    const current = state.photos[state.index];
    return (
      state.generation !== generation || !current || current.url !== null || current.error !== null
    );
  };
  if (settled()) return null; // read at once, in this same turn
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      stop();
      resolve();
    };
    const timer = setTimeout(done, limit);
    const stop = useSessionStore.subscribe(() => {
      if (settled()) done();
    });
  });
}

export interface SidecarSyncOptions {
  invoke: Invoke;
  settings: () => SidecarSettings;
  now?: () => number;
}

/** What a sidecar holds of a photo: its decision, stars and label. */
export interface SidecarMarks {
  decision: Decision | null;
  stars: number;
  label: ColorLabel | null;
}

/** The marks of a photo that its sidecar is to hold. */
export function marksOf(photo: Pick<Photo, "decision" | "stars" | "label">): SidecarMarks {
  return { decision: photo.decision, stars: starsOf(photo), label: labelOf(photo) };
}

function sameMarks(a: SidecarMarks, b: SidecarMarks): boolean {
  return a.decision === b.decision && a.stars === b.stars && a.label === b.label;
}

/** True when the marks leave the sidecar nothing of the app's own to hold. */
function unmarked(marks: SidecarMarks): boolean {
  return marks.decision === null && marks.stars === 0 && marks.label === null;
}

interface FileState {
  lastWrite: number;
  /** The marks still to be written; undefined when nothing waits. */
  pending: SidecarMarks | undefined;
  /** The other file of the photo's RAW + JPEG pair, when it has one. */
  companion: string | null;
  timer: ReturnType<typeof setTimeout> | null;
  writing: boolean;
}

/**
 * Writes decisions, stars and labels into sidecars, throttled per file: the first change of a
 * file goes at once, later ones wait until a second has passed since its last write, and only
 * the latest waits.
 */
export class SidecarWriter {
  private readonly files = new Map<string, FileState>();
  private readonly now: () => number;
  /** Set while the window closes: what waits is written at once. */
  private hurrying = false;

  constructor(private readonly options: SidecarSyncOptions) {
    this.now = options.now ?? (() => Date.now());
  }

  request(filePath: string, marks: SidecarMarks, companion: string | null = null): void {
    const file = this.files.get(filePath) ?? {
      lastWrite: -Infinity,
      pending: undefined,
      companion,
      timer: null,
      writing: false,
    };
    this.files.set(filePath, file);
    file.pending = marks;
    file.companion = companion;
    this.schedule(filePath, file);
  }

  /** True while a write of this file waits or runs. */
  busyWith(filePath: string): boolean {
    const file = this.files.get(filePath);
    return file !== undefined && (file.writing || file.pending !== undefined);
  }

  /**
   * Writes every waiting decision now, without the second between writes, and resolves once
   * none waits or runs: the window is about to close.
   */
  async finish(): Promise<void> {
    this.hurrying = true;
    for (const [path, file] of this.files) {
      if (file.timer !== null) {
        clearTimeout(file.timer);
        file.timer = null;
        this.schedule(path, file);
      }
    }
    while (this.busy()) await new Promise((resolve) => setTimeout(resolve, 10));
  }

  /** Drops what waits for these files (their sidecars are being given back their ratings). */
  cancel(filePaths: readonly string[]): void {
    for (const path of filePaths) {
      const file = this.files.get(path);
      if (file === undefined) continue;
      if (file.timer !== null) clearTimeout(file.timer);
      file.timer = null;
      file.pending = undefined;
    }
  }

  /** True while a write waits or runs. */
  busy(): boolean {
    for (const file of this.files.values()) {
      if (file.writing || file.pending !== undefined) return true;
    }
    return false;
  }

  private schedule(filePath: string, file: FileState): void {
    if (file.writing || file.timer !== null || file.pending === undefined) return;
    const wait = this.hurrying ? 0 : file.lastWrite + SIDECAR_WRITE_INTERVAL_MS - this.now();
    if (wait > 0) {
      file.timer = setTimeout(() => {
        file.timer = null;
        this.schedule(filePath, file);
      }, wait);
      return;
    }
    const marks = file.pending;
    file.pending = undefined;
    file.writing = true;
    file.lastWrite = this.now();
    void this.write(filePath, marks, file.companion).finally(() => {
      file.writing = false;
      this.schedule(filePath, file);
    });
  }

  private async write(
    filePath: string,
    marks: SidecarMarks,
    companion: string | null,
  ): Promise<void> {
    const settings = this.options.settings();
    let result: SidecarWriteResult | undefined;
    try {
      if (settings.write) {
        result = await this.options.invoke("write_xmp_rating", {
          filePath,
          ...marks,
          withExtension: settings.name === "IMG_0001.CR2.xmp",
          companionPath: companion,
        });
      } else if (unmarked(marks)) {
        // Off now, but an earlier write is still given back once all it wrote is undone.
        result = (await this.options.invoke("restore_xmp_ratings", { files: [filePath] }))
          .results[0];
      }
    } catch {
      return; // no backend: nothing was written, and there is nothing to tell
    }
    if (result) useSessionStore.getState().setSidecarNotice(filePath, result.notice);
  }
}

/** Reads the sidecar hints of the session's photos, in batches, into the store. */
export async function loadSidecarHints(
  photos: readonly Photo[],
  generation: number,
  invoke: Invoke,
): Promise<void> {
  const paths = photos.flatMap((p) => (p.filePath === null ? [] : [p.filePath]));
  if (paths.length === 0) return;
  const waiting = firstPreviewSettled(generation);
  if (waiting !== null) {
    // The first card's frame goes first: each batch's answer renders the session again.
    await waiting;
    await afterPaint();
  }
  for (let start = 0; start < paths.length; start += HINTS_BATCH) {
    if (useSessionStore.getState().generation !== generation) return;
    let answer;
    try {
      answer = await invoke("read_xmp_hints", { files: paths.slice(start, start + HINTS_BATCH) });
    } catch {
      return;
    }
    const hints = new Map<string, SidecarHint>();
    for (const hint of answer.hints) {
      hints.set(hint.file, { rating: hint.rating, label: hint.label });
    }
    useSessionStore.getState().setSidecarHints(generation, hints);
  }
}

let active: SidecarWriter | null = null;

/**
 * Follows the session store: a new set of photos has its hints read, and every change of a
 * decision, stars or label of a photo with a path goes to the writer. Returns the function that
 * stops it.
 */
export function startSidecarSync(
  options: SidecarSyncOptions = { invoke: bridgeInvoke, settings: () => readSidecarSettings() },
): () => void {
  const writer = new SidecarWriter(options);
  active = writer;
  const stop = useSessionStore.subscribe((state, previous) => {
    if (state.generation !== previous.generation) {
      if (state.photos.length > 0) {
        void loadSidecarHints(state.photos, state.generation, options.invoke);
      }
      return;
    }
    if (state.photos === previous.photos) return;
    state.photos.forEach((photo, position) => {
      const before = previous.photos[position];
      // A file this window took away has no sidecar left to write.
      if (photo.filePath === null || photo.removed || before === undefined) return;
      const marks = marksOf(photo);
      if (!sameMarks(marksOf(before), marks)) {
        writer.request(photo.filePath, marks, companionOf(photo));
      }
    });
  });
  // The window waits for this before it closes (Ctrl+Q, the close button).
  const hooks = globalThis as unknown as { __velmoraFinishWrites?: () => Promise<void> };
  hooks.__velmoraFinishWrites = () => writer.finish();
  return () => {
    stop();
    if (active === writer) active = null;
    if (hooks.__velmoraFinishWrites !== undefined) delete hooks.__velmoraFinishWrites;
  };
}

function companionOf(photo: Photo): string | null {
  return photo.companion?.filePath ?? null;
}

/**
 * The photos of the session whose marks a sidecar can hold: decided, rated or labelled, on disk,
 * still there.
 */
export function markedOnDisk(photos: readonly Photo[]): Photo[] {
  return photos.filter(
    (p) => (p.decision !== null || hasRatings(p)) && p.filePath !== null && !p.removed,
  );
}

/** "Write the 3 decisions made so far to sidecars?" */
export function writeSoFarQuestion(count: number): string {
  return `Write the ${count} ${count === 1 ? "decision" : "decisions"} made so far to sidecars?`;
}

/** Writes the decisions, stars and labels the session gave before the setting was turned on. */
export function writeDecisionsSoFar(photos: readonly Photo[]): void {
  const writer = active;
  if (writer === null) return;
  for (const photo of markedOnDisk(photos)) {
    if (photo.filePath !== null) {
      writer.request(photo.filePath, marksOf(photo), companionOf(photo));
    }
  }
}

/**
 * Brings the sidecars the app wrote for a reopened session up to date with its decisions, stars
 * and labels: a write that a quit or a crash cut off is made now, once. Photos whose write is
 * under way are left to it; the marks are read as each batch goes, so a newer one is never
 * undone.
 */
export async function syncSavedSidecars(
  generation: number,
  invoke: Invoke = bridgeInvoke,
  settings: () => SidecarSettings = () => readSidecarSettings(),
): Promise<void> {
  if (!settings().write) return;
  for (let start = 0; ; start += HINTS_BATCH) {
    const state = useSessionStore.getState();
    if (state.generation !== generation || start >= state.photos.length) return;
    const photos = state.photos
      .slice(start, start + HINTS_BATCH)
      .flatMap((p) =>
        p.filePath === null || p.removed || active?.busyWith(p.filePath)
          ? []
          : [{ filePath: p.filePath, ...marksOf(p) }],
      );
    if (photos.length === 0) continue;
    let answer;
    try {
      answer = await invoke("sync_xmp_ratings", { photos });
    } catch {
      return;
    }
    for (const result of answer.results) {
      if (result.notice !== null)
        useSessionStore.getState().setSidecarNotice(result.file, result.notice);
    }
  }
}

/**
 * Gives the sidecars of these photos back the ratings and labels they had before the app first
 * changed them (removing them where there were none), whatever the setting says now. "Start
 * fresh" calls it with the session's photo paths.
 */
export async function restoreSidecarRatings(
  filePaths: readonly string[],
  invoke: Invoke = bridgeInvoke,
): Promise<SidecarWriteResult[]> {
  if (filePaths.length === 0) return [];
  active?.cancel(filePaths);
  let answer;
  try {
    answer = await invoke("restore_xmp_ratings", { files: [...filePaths] });
  } catch {
    return [];
  }
  for (const result of answer.results) {
    useSessionStore.getState().setSidecarNotice(result.file, result.notice);
  }
  return answer.results;
}

/** The sidecar notices of the session, for the save indicator's reason. */
export function sidecarNotices(photos: readonly Photo[]): string[] {
  return photos.flatMap((p) => (p.sidecarNotice ? [p.sidecarNotice] : []));
}

/** The stars (1–5) of a hint's rating; 0 for none, a rejection or a rating out of range. */
export function hintStars(hint: SidecarHint | null | undefined): number {
  const rating = !hint || hint.rating === null ? Number.NaN : Number(hint.rating);
  return rating >= 1 && rating <= 5 ? Math.round(rating) : 0;
}

/** The inspector's "Rating" row for a hint: "★★★☆☆" or "Rejected"; "" for none. */
export function ratingText(hint: SidecarHint | null | undefined): string {
  if (rejectedElsewhere(hint)) return "Rejected";
  const stars = hintStars(hint);
  if (stars === 0) return "";
  const { filled, empty } = starGlyphs(stars);
  return filled + empty;
}

/** The inspector's "Label" row for a hint: the label as the sidecar has it; "" for none. */
export function labelHintText(hint: SidecarHint | null | undefined): string {
  return hint?.label ?? "";
}

/** The colour of a hint's label when it is one of the four (in any case); null otherwise. */
export function hintLabelColor(hint: SidecarHint | null | undefined): ColorLabel | null {
  const label = hint?.label?.trim().toLowerCase();
  return isColorLabel(label) ? label : null;
}

/** True for a photo another tool rejected (xmp:Rating below zero). */
export function rejectedElsewhere(hint: SidecarHint | null | undefined): boolean {
  return !!hint && hint.rating !== null && Number(hint.rating) < 0;
}
