// Paths a launch of the app asked to open: a folder given on the command line (or handed over
// by a second launch, or a file manager) opens as "Open Folder" would; photo files open as a
// culling session with their paths; what cannot be opened becomes a notice.

import type { Invoke, OpenRequest } from "../bridge/commands";
import type { IntakeItem } from "../session/types";
import { itemsFromListing, openNotice } from "./intake";

export { openNotice };

/** The event the window sends when a launch has left a request to take. */
export const openRequestEvent = "velmora-open-request";

export interface OpenTarget {
  /** Opens the folder by the Open Folder route; null once opened, else the notices of why not. */
  openFolder(folder: string): Promise<string[] | null>;
  /** Starts a culling session of these photos; `folder` is the one folder holding them all. */
  openFiles(items: IntakeItem[], folder: string | null): void;
  /** The notices of this request (an empty list clears those of the last one). */
  showNotices(notices: string[]): void;
}

/** The folder that holds every one of `paths`, or null when they are not all in one. */
export function sharedFolder(paths: readonly string[]): string | null {
  const folders = new Set(paths.map((path) => path.slice(0, path.lastIndexOf("/")) || "/"));
  const [only] = folders;
  return folders.size === 1 && only !== undefined ? only : null;
}

export async function handleOpenRequest(request: OpenRequest, to: OpenTarget): Promise<void> {
  const notices = request.refused.map(({ path, reason }) => openNotice(path, reason));
  if (request.folderPath !== null) {
    const folder = request.folderPath;
    const why = await to
      .openFolder(folder)
      .catch(() => [openNotice(folder, "the folder could not be read")]);
    if (why !== null) notices.push(...why);
  } else if (request.files.length > 0) {
    to.openFiles(
      itemsFromListing(request.files),
      sharedFolder(request.files.map((file) => file.path)),
    );
  }
  to.showNotices(notices);
}

/**
 * Takes and handles every request waiting in the backend, oldest first. Calls made one after
 * the other through `queue` never overlap, so two launches open in the order they came.
 */
export function openRequestQueue(call: Invoke, to: OpenTarget): () => Promise<void> {
  let last: Promise<void> = Promise.resolve();
  const drain = async () => {
    for (;;) {
      const request = await call("take_open_request");
      if (!request) return;
      await handleOpenRequest(request, to);
    }
  };
  return () => {
    last = last.then(drain).catch(() => undefined);
    return last;
  };
}
