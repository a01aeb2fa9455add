// SessionSaver: writes each change of a folder's culling session to the backend's session store
// as it happens, and tells the header's save indicator where saving stands.

import type { Invoke, SaveStatus } from "../bridge/commands";
import { underAutomation } from "../platform/automation";
import type { SessionState } from "./model";
import { labelOf, starsOf } from "./ratings";
import { savedFileNames, sessionFileStates } from "./saved";
import type { SaveIndicator } from "./saveIndicator";
import type { Photo, Removal } from "./types";

/** True when anything the session store keeps of the photo changed. */
function savedStateChanged(now: Photo, before: Photo): boolean {
  return (
    now.decision !== before.decision ||
    (now.turn ?? 0) !== (before.turn ?? 0) ||
    starsOf(now) !== starsOf(before) ||
    labelOf(now) !== labelOf(before)
  );
}

/** The page's mark of each committed save, for the end-to-end timing of a decision. */
export const committedMark = "velmora-save-committed";

export class SessionSaver {
  private folder: string | null = null;
  /** Counts sessions, so that a late answer of an earlier one changes nothing. */
  private session = 0;
  private inFlight = 0;
  private failure: string | null = null;
  private retryTimer: ReturnType<typeof setInterval> | undefined;
  private muted = false;

  constructor(
    private readonly invoke: Invoke,
    private readonly publish: (indicator: SaveIndicator) => void,
    private readonly retryMs = 5000,
  ) {}

  /** The folder whose session is saved now, or null. */
  get savedFolder(): string | null {
    return this.folder;
  }

  /** Starts saving the session of `folder`; null for a session that is not saved. */
  begin(folder: string | null, status?: SaveStatus): void {
    this.session += 1;
    this.folder = folder;
    this.inFlight = 0;
    this.failure = null;
    if (folder !== null && status) this.take(status);
    this.show();
  }

  /** Stops saving (the window went back to the start screen). */
  end(): void {
    this.begin(null);
  }

  /**
   * Saves every photo whose decision, turn, stars or label changed between `previous` and
   * `state`. A new session (another generation) is not a change: `begin` goes with it.
   */
  onChange(state: SessionState, previous: SessionState): void {
    if (this.muted || this.folder === null || state.generation !== previous.generation) return;
    if (state.photos === previous.photos) return;
    const count = Math.min(state.photos.length, previous.photos.length);
    for (let i = 0; i < count; i++) {
      const now = state.photos[i];
      const before = previous.photos[i];
      if (now === undefined || now === before || before === undefined || now.removed) continue;
      if (savedStateChanged(now, before)) this.save(now);
    }
  }

  /** Saves one photo's decision, turn, stars and label. */
  save(photo: Photo): void {
    const files = sessionFileStates(photo);
    if (this.folder === null || files.length === 0) return;
    this.send(this.invoke("save_session_photo", { folderPath: this.folder, files }), true);
  }

  /**
   * Forgets the saved decisions of the session's folder; `clear` clears them on the page, which
   * saves nothing photo by photo.
   */
  startFresh(clear: () => void): void {
    this.muted = true;
    try {
      clear();
    } finally {
      this.muted = false;
    }
    if (this.folder === null) return;
    this.send(this.invoke("start_fresh_session", { folderPath: this.folder }), false);
  }

  /** Saves the page's filters (JSON text) with the session. */
  saveView(view: string): void {
    if (this.folder === null) return;
    this.send(this.invoke("save_session_view", { folderPath: this.folder, view }), false);
  }

  /** Records that the review screen moved these photos' files away. */
  markMoved(photos: readonly Photo[], how: Removal): void {
    const fileNames = photos.flatMap(savedFileNames);
    if (this.folder === null || fileNames.length === 0) return;
    this.send(
      this.invoke("mark_session_moved", { folderPath: this.folder, fileNames, how }),
      false,
    );
  }

  private send(answer: Promise<SaveStatus>, timed: boolean): void {
    const session = this.session;
    this.inFlight += 1;
    this.show();
    answer.then(
      (status) => {
        if (session !== this.session) return;
        this.inFlight -= 1;
        if (timed && status.saved && underAutomation) performance.mark(committedMark);
        this.take(status);
        this.show();
      },
      (error: unknown) => {
        if (session !== this.session) return;
        this.inFlight -= 1;
        this.failure = error instanceof Error ? error.message : String(error);
        this.show();
      },
    );
  }

  private take(status: SaveStatus): void {
    this.failure = status.error ?? (status.saved ? null : this.failure);
  }

  private show(): void {
    this.keepRetrying();
    if (this.folder === null) this.publish({ kind: "off" });
    else if (this.failure !== null) this.publish({ kind: "failed", reason: this.failure });
    else if (this.inFlight > 0) this.publish({ kind: "saving" });
    else this.publish({ kind: "saved" });
  }

  /** While a write failed, asks the backend to try the kept changes again now and then. */
  private keepRetrying(): void {
    const wanted = this.folder !== null && this.failure !== null;
    if (wanted && this.retryTimer === undefined) {
      this.retryTimer = setInterval(() => {
        if (this.inFlight === 0) {
          this.send(this.invoke("retry_session_saves"), false);
        }
      }, this.retryMs);
    } else if (!wanted && this.retryTimer !== undefined) {
      clearInterval(this.retryTimer);
      this.retryTimer = undefined;
    }
  }
}
