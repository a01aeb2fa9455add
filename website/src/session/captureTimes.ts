// Reads the capture times of a session's photos from the backend in the background, a chunk at
// a time, so that keys keep working while thousands are read.

import type { CaptureTime, CaptureTimeFile, Invoke } from "../bridge/commands";
import type { Photo } from "./types";

export const captureChunk = 250;

/** The photos' files the backend can read a capture time of: listed files, with their times. */
export function captureTimeFiles(photos: readonly Photo[]): CaptureTimeFile[] {
  const files: CaptureTimeFile[] = [];
  for (const photo of photos) {
    const modifiedNs = photo.file.modifiedNs;
    if (photo.filePath === null || modifiedNs === undefined) continue;
    files.push({ path: photo.filePath, size: photo.file.listedSize ?? photo.fileSize, modifiedNs });
  }
  return files;
}

export interface CaptureTimesReading {
  invoke: Invoke;
  /** The folder whose session keeps the times; null reads them without keeping them. */
  folderPath: string | null;
  photos: readonly Photo[];
  /** Takes each chunk's times as it comes. */
  deliver(times: CaptureTime[]): void;
  /** False once the session was replaced: no further chunk is asked for. */
  stillWanted(): boolean;
  /**
   * The times are handed over at most this often, in ms, and at the end (0: each chunk as it
   * comes): every delivery renders the workspace again, which keys would wait behind.
   */
  deliverEveryMs?: number;
  now?: () => number;
}

/**
 * Asks for the capture times chunk by chunk, one call at a time. A chunk whose call fails
 * leaves those photos without a time (they sort by modification time) and the reading goes on.
 */
export async function readCaptureTimes(reading: CaptureTimesReading): Promise<void> {
  const files = captureTimeFiles(reading.photos);
  const every = reading.deliverEveryMs ?? 0;
  const now = reading.now ?? (() => performance.now());
  let held: CaptureTime[] = [];
  let lastDelivery = now();
  const handOver = () => {
    if (held.length === 0 || !reading.stillWanted()) return;
    reading.deliver(held);
    held = [];
    lastDelivery = now();
  };
  for (let start = 0; start < files.length; start += captureChunk) {
    if (!reading.stillWanted()) return;
    const chunk = files.slice(start, start + captureChunk);
    const answer = await reading
      .invoke("read_capture_times", { folderPath: reading.folderPath, files: chunk })
      .catch(() => null);
    if (answer !== null) held = held.concat(answer.times);
    if (now() - lastDelivery >= every) handOver();
  }
  handOver();
}
