// Orientation reader: finds the EXIF orientation of the current RAW photo, so its preview can
// be shown upright. The backend reads it for the files it knows; for the others the head of
// the file is parsed here, with the EXIF reader loaded on first use.

import type { Photo } from "../session/types";
import { base64ToBytes } from "../bridge/base64";
import { afterPaint } from "../platform/frames";
import type { Invoke, OrientationResult, ReadSliceResult } from "../bridge/commands";
import type { Sequence } from "../session/sequence";

export const orientationHeadBytes = 65536;

export type Rotation = 0 | 90 | 180 | 270;

/** EXIF Orientation to clockwise turn; mirrored and unknown values stay unturned. */
export function rotationForOrientation(value: number | undefined): Rotation {
  switch (value) {
    case 3:
      return 180;
    case 6:
      return 90;
    case 8:
      return 270;
    default:
      return 0;
  }
}

type ExifModule = typeof import("exifreader");
let exifModule: Promise<ExifModule> | undefined;

export function loadExifReader(): Promise<ExifModule> {
  exifModule ??= import("exifreader").catch((error: unknown) => {
    exifModule = undefined;
    throw error;
  });
  return exifModule;
}

/** The numeric Orientation tag of a file head, or undefined when it has none. */
export async function orientationOf(head: Uint8Array<ArrayBuffer>): Promise<number | undefined> {
  const mod = await loadExifReader();
  const reader = (mod as { default?: ExifModule }).default ?? mod;
  const tags = reader.load(head.buffer.slice(head.byteOffset, head.byteOffset + head.byteLength));
  const value = (tags as Record<string, { value?: unknown } | undefined>)["Orientation"]?.value;
  return typeof value === "number" ? value : undefined;
}

/** The first 65536 bytes of the photo's file, or null when they cannot be read. */
export async function readHead(
  photo: Photo,
  invoke: Invoke,
): Promise<Uint8Array<ArrayBuffer> | null> {
  if (photo.filePath !== null) {
    let result: ReadSliceResult;
    try {
      result = await invoke("read_file_slice", {
        filePath: photo.filePath,
        byteLength: orientationHeadBytes,
      });
    } catch {
      result = { data: null, error: "invoke failed" };
    }
    return !result?.error && result?.data ? base64ToBytes(result.data) : null;
  }
  const content = photo.file.content;
  if (photo.file.size > 0 && content !== undefined) {
    return new Uint8Array(await content.slice(0, orientationHeadBytes).arrayBuffer());
  }
  return null;
}

/** What a file's head says: its Orientation value, or null when the head could not be read. */
export type HeadReading = { orientation: number | undefined } | null;

/**
 * The orientation of a file in a folder as the backend reads it, off the page's thread and
 * without sending the head over; "unknown" for a kind of file the backend leaves to the page.
 */
async function backendOrientation(
  filePath: string,
  invoke: Invoke,
): Promise<HeadReading | "unknown"> {
  let result: OrientationResult;
  try {
    result = await invoke("read_orientation", { filePath });
  } catch {
    return null;
  }
  if (result?.error) return null;
  if (!result?.known) return "unknown";
  return { orientation: result.orientation ?? undefined };
}

/**
 * Reads the orientation of the photo's file: through the backend for a TIFF-structured file
 * in a folder, else by reading the head of the file and parsing it here. The parse runs only
 * when `beforeParse` resolves to true (else the answer is null); a head that does not parse
 * has no Orientation.
 */
export async function readHeadOrientation(
  photo: Photo,
  invoke: Invoke,
  beforeParse: () => Promise<boolean>,
): Promise<HeadReading> {
  if (photo.filePath !== null) {
    const told = await backendOrientation(photo.filePath, invoke);
    if (told !== "unknown") return told;
  }
  const head = await readHead(photo, invoke);
  if (head === null || !(await beforeParse())) {
    return null;
  }
  try {
    return { orientation: await orientationOf(head) };
  } catch {
    return { orientation: undefined };
  }
}

/**
 * Orientations of the RAW photos just ahead of the current one, read and parsed while their
 * previews load (the parse waits for the next paint, so that it never delays the frame of a
 * key), so that a photo's orientation is known the moment it becomes current. A reading made
 * ahead is handed out once: a photo visited again is read again.
 */
export class HeadReadAhead {
  private readonly heads = new Map<string, Promise<HeadReading>>();
  /** The readings that have come in, so that a render can use one without waiting a turn. */
  private readonly settled = new Map<string, HeadReading>();

  constructor(private readonly invoke: Invoke) {}

  /**
   * Starts reading the heads of the two photos after `index` in `sequence` (the photos shown;
   * the session's order without it), and lets go of heads read for photos further than one
   * before or two after it.
   */
  readAround(
    photos: readonly Photo[],
    index: number,
    generation: number,
    sequence?: Sequence,
  ): void {
    const rank = sequence ? sequence.rankOf(index) : index;
    const placeOf = (position: number) => (sequence ? sequence.rankOf(position) : position);
    const ahead = [rank + 1, rank + 2].map((place) =>
      sequence ? (sequence.positions[place] ?? -1) : place,
    );
    for (const key of this.heads.keys()) {
      const place = placeOf(Number(key.split(":")[1]));
      const near = rank >= 0 && place >= 0 && place >= rank - 1 && place <= rank + 2;
      if (!key.startsWith(`${generation}:`) || !near) {
        this.heads.delete(key);
        this.settled.delete(key);
      }
    }
    for (const position of ahead) {
      const photo = photos[position];
      const key = headKey(photo, position, generation);
      if (photo?.isRaw && !photo.removed && !this.heads.has(key)) {
        // A head that cannot be read counts as none (the photo shows unturned), also when
        // it is let go without being used.
        const reading = readHeadOrientation(photo, this.invoke, () =>
          afterPaint().then(() => true),
        ).catch(() => null);
        this.heads.set(key, reading);
        void reading.then((head) => {
          if (this.heads.get(key) === reading) this.settled.set(key, head);
        });
      }
    }
  }

  /**
   * Starts reading the head of the photo a folder opens on, before its session has a
   * position or a generation for it (while the saved session is read): the first card is then
   * turned in its first render instead of a round trip later. `place` files it.
   */
  readEarly(photo: Photo): EarlyReading | null {
    if (!photo.isRaw || photo.removed) return null;
    const early: EarlyReading = {
      photo,
      reading: readHeadOrientation(photo, this.invoke, async () => true).catch(() => null),
    };
    void early.reading.then((head) => (early.settled = { head }));
    return early;
  }

  /** Files an early reading under the position and generation its photo has now. */
  place(early: EarlyReading, photo: Photo | undefined, position: number, generation: number): void {
    // Only for the same file: a session resumed further on opens on another photo.
    if (photo === undefined || headKey(photo, 0, 0) !== headKey(early.photo, 0, 0)) return;
    const key = headKey(photo, position, generation);
    this.heads.set(key, early.reading);
    if (early.settled !== undefined) {
      this.settled.set(key, early.settled.head);
    } else {
      void early.reading.then((head) => {
        if (this.heads.get(key) === early.reading) this.settled.set(key, head);
      });
    }
  }

  /**
   * The reading made ahead for the photo at `position` if it has come in (undefined if not),
   * kept while the photo stays near the current one.
   */
  known(photo: Photo | undefined, position: number, generation: number): HeadReading | undefined {
    return this.settled.get(headKey(photo, position, generation));
  }

  /** The reading made ahead for the photo at `position`, if any; each is handed out once. */
  take(
    photo: Photo | undefined,
    position: number,
    generation: number,
  ): Promise<HeadReading> | undefined {
    const key = headKey(photo, position, generation);
    const head = this.heads.get(key);
    this.heads.delete(key);
    this.settled.delete(key);
    return head;
  }
}

/** A head read before its photo had a place in a session; `settled` once it has come in. */
export interface EarlyReading {
  photo: Photo;
  reading: Promise<HeadReading>;
  settled?: { head: HeadReading };
}

function headKey(photo: Photo | undefined, position: number, generation: number): string {
  return `${generation}:${position}:${photo?.filePath ?? photo?.file.name ?? ""}`;
}

export interface OrientationTarget {
  /** False once `index` or the number of photos changed after the reading began. */
  isCurrent(): boolean;
  setRotation(rotation: Rotation): void;
  setOrientedIndex(position: number): void;
}

/**
 * Reads the orientation of the photo at `position`. The caller has already set rotation to 0;
 * a reading that is abandoned meanwhile changes nothing.
 */
export async function readOrientation(
  photo: Photo | undefined,
  position: number,
  invoke: Invoke,
  target: OrientationTarget,
  readAhead?: Promise<HeadReading>,
): Promise<void> {
  if (photo === undefined || !photo.isRaw) {
    return;
  }
  if (photo.removed) {
    // The file is gone: nothing to read, and the card shows the removal, not a picture.
    target.setOrientedIndex(position);
    return;
  }
  try {
    const reading = await (readAhead ??
      readHeadOrientation(photo, invoke, async () => target.isCurrent()));
    if (!target.isCurrent()) {
      return;
    }
    const rotation = rotationForOrientation(reading?.orientation);
    if (rotation !== 0) {
      target.setRotation(rotation);
    }
  } catch {
    // An unreadable or unparsable head leaves the photo unturned.
  }
  if (target.isCurrent()) {
    target.setOrientedIndex(position);
  }
}
