// Opening a culling session: the photos opened, and for a folder the state saved of it put back.

import type { Invoke, SaveStatus } from "../bridge/commands";
import { resume } from "./saved";
import type { Photo } from "./types";

/** A culling session ready to start. */
export interface OpenedPhotos {
  photos: Photo[];
  /** The position it starts at. */
  start: number;
  /** How many photos came back decided; 0 when none did. */
  decided: number;
  /** The folder its changes are saved under; null for a session that is not saved. */
  savedFolder: string | null;
  /** Where saving stands, as the backend answered the opening. */
  status?: SaveStatus;
  /** Said once by the backend (a damaged database was set aside). */
  notice: string | null;
  /** The filters saved with the session (JSON text), or null. */
  view?: string | null;
}

/** Chosen or dropped files, or photo files given at launch: nothing of them is saved. */
export function unsavedSession(photos: Photo[]): OpenedPhotos {
  return { photos, start: 0, decided: 0, savedFolder: null, notice: null };
}

/**
 * The photos of a folder with the decisions and turns saved of it put back, starting at the
 * first undecided photo once any came back decided. The backend measures the saved files
 * itself: sending the listing back (about 80 bytes a file) cost a large folder's first photo
 * tens of milliseconds. A folder the session store does not find opens unsaved; a call that
 * fails opens as the folder given, with saving failed for its reason.
 */
export async function openSavedSession(
  invoke: Invoke,
  folder: string,
  photos: Photo[],
): Promise<OpenedPhotos> {
  try {
    const opened = await invoke("open_session", {
      folderPath: folder,
      photoCount: photos.length,
    });
    const notice = opened.notice;
    if (opened.folder === null) {
      return { ...unsavedSession(photos), status: opened.status, notice };
    }
    const back = resume(photos, opened.saved);
    const start = back.decided > 0 ? back.index : 0;
    return {
      photos: back.photos,
      start,
      decided: back.decided,
      savedFolder: opened.folder,
      status: opened.status,
      notice,
      view: opened.view ?? null,
    };
  } catch (error) {
    const reason = String((error as Error)?.message ?? error);
    return {
      ...unsavedSession(photos),
      savedFolder: folder,
      status: { saved: false, pending: 0, error: reason },
    };
  }
}
