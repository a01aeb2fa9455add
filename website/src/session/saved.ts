// Saved sessions on the page's side: which files a photo's state is saved under, how a
// reopened folder takes its saved state back, and the texts that tell about it.

import type { OpenedSession, SessionFile, SessionFileState } from "../bridge/commands";
import { counted } from "../platform/wording";
import { isColorLabel, isStars, labelOf, starsOf } from "./ratings";
import type { Decision, Photo, Turn } from "./types";

/** The last part of a path (the text after its last "/"). */
function lastPart(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/**
 * The name a file of the opened folder is saved under: its own name, or for a photo of a
 * sub-folder (a memory card's DCIM/100NIKON) its path below the opened folder.
 */
function savedName(photo: Photo, filePath: string): string {
  const subfolder = photo.file.subfolder;
  return subfolder ? `${subfolder}/${lastPart(filePath)}` : lastPart(filePath);
}

/**
 * The names of the files a photo's state is saved under, in the folder's own (escaped) spelling.
 * A RAW + JPEG pair is saved under its RAW file alone, so that the counts of saved decisions
 * and of moved files count it as one photo.
 */
export function savedFileNames(photo: Photo): string[] {
  return photo.filePath === null ? [] : [savedName(photo, photo.filePath)];
}

/** The photo's file as the session store knows it (name, size and modification time), if any. */
function sessionFileOf(photo: Photo): SessionFile | null {
  const modifiedNs = photo.file.modifiedNs;
  if (modifiedNs === undefined || photo.filePath === null) return null;
  const size = photo.file.listedSize ?? photo.fileSize;
  return { fileName: savedName(photo, photo.filePath), size, modifiedNs };
}

/** The photo's files as the session store knows them: name, size and modification time. */
export function sessionFiles(photo: Photo): SessionFile[] {
  const file = sessionFileOf(photo);
  return file === null ? [] : [file];
}

/** What is saved of a photo now: its decision, turn, stars and label, for each of its files. */
export function sessionFileStates(photo: Photo): SessionFileState[] {
  return sessionFiles(photo).map((file) => ({
    ...file,
    decision: photo.decision,
    rotation: photo.turn ?? 0,
    stars: starsOf(photo),
    label: labelOf(photo),
  }));
}

const decisions: readonly string[] = ["keep", "delete", "star"];
const turns: readonly number[] = [0, 90, 180, 270];

export interface Resumed {
  photos: Photo[];
  /** The first undecided photo (the count when every photo is decided). */
  index: number;
  decided: number;
}

/**
 * The photos with the saved state of their files put back: decision, turn, stars and label. A
 * photo takes the state saved under its first file; the backend answers only state of files
 * that are unchanged since.
 */
export function resume(photos: readonly Photo[], saved: OpenedSession["saved"]): Resumed {
  // Nothing saved (every folder opened the first time): 10,000 photos need not be gone over.
  if (saved.length === 0) {
    const first = photos.findIndex((photo) => photo.decision === null);
    return { photos: [...photos], index: first < 0 ? photos.length : first, decided: 0 };
  }
  const byName = new Map(saved.map((entry) => [entry.fileName, entry]));
  let decided = 0;
  const restored = photos.map((photo) => {
    const entry = savedFileNames(photo)
      .map((name) => byName.get(name))
      .find((found) => found !== undefined);
    if (entry === undefined) return photo;
    const decision =
      entry.decision !== null && decisions.includes(entry.decision)
        ? (entry.decision as Decision)
        : null;
    const turn = (turns.includes(entry.rotation) ? entry.rotation : 0) as Turn;
    const stars = isStars(entry.stars) ? entry.stars : 0;
    const label = isColorLabel(entry.label) ? entry.label : null;
    if (decision !== null) decided += 1;
    const same =
      decision === photo.decision &&
      turn === (photo.turn ?? 0) &&
      stars === starsOf(photo) &&
      label === labelOf(photo);
    return same ? photo : { ...photo, decision, turn, stars, label };
  });
  const first = restored.findIndex((photo) => photo.decision === null);
  return { photos: restored, index: first < 0 ? restored.length : first, decided };
}

const numbers = new Intl.NumberFormat("en-US");

/** "2,400" */
export function countText(value: number): string {
  return numbers.format(value);
}

/** "Resumed · 312 of 2,400 decided" */
export function resumedText(decided: number, count: number): string {
  return `Resumed · ${countText(decided)} of ${countText(count)} decided`;
}

/** "Start fresh? 312 decisions will be forgotten." */
export function startFreshQuestion(decided: number): string {
  return `Start fresh? ${counted(decided, "decision")} will be forgotten.`;
}

/** "312 / 2,400 decided" */
export function recentCountText(decided: number, count: number): string {
  return `${countText(decided)} / ${countText(count)} decided`;
}

/** `text` cut to `max` characters with "…" in the middle, keeping both ends. */
export function middleEllipsis(text: string, max: number): string {
  const chars = Array.from(text);
  if (chars.length <= max) return text;
  const keep = Math.max(2, max - 1);
  const head = Math.ceil(keep / 2);
  const tail = keep - head;
  return `${chars.slice(0, head).join("")}…${chars.slice(chars.length - tail).join("")}`;
}

/** The tooltip of the header's save indicator for a session that is not saved. */
export const notSavedIntake = "Not saved: only folders opened with Open Folder are saved";
