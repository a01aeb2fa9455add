// Stands in for the native bridge in UI tests: every `invoke` reaches `postMessage` with the
// call parsed from the JSON text the page posts, and the answer crosses back as JSON text, as
// the native bridge's does.

type PostMessage = (message: { cmd: string; args: Record<string, unknown> }) => Promise<unknown>;

export function installFakeBridge(postMessage: PostMessage): void {
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage: async (message) =>
          JSON.stringify((await postMessage(JSON.parse(message))) ?? null),
      },
    },
  };
}

/** What the fake session store knows of one file's capture time. */
export interface FakeCaptureTime {
  captureMs: number | null;
  captureText: string | null;
}

const maxViewBytes = 64 * 1024;
const maxCaptureFiles = 1000;
const saved = { saved: true, pending: 0, error: null };

/**
 * Answers the session commands of the page's filters as the backend does: each folder's saved
 * view (refused over 64 KiB), and capture times read once per file (name, size, modification
 * time) and answered from the store after. Other commands are left to the test (undefined).
 */
export class FakeSessionStore {
  readonly views = new Map<string, string>();
  /** The capture time written in each file, by path; a file not here has none. */
  readonly fileTimes = new Map<string, FakeCaptureTime>();
  private readonly kept = new Set<string>();

  answer(cmd: string, args: Record<string, unknown>): Promise<unknown> | undefined {
    switch (cmd) {
      case "save_session_view":
        return Promise.resolve(this.saveView(String(args.folderPath), String(args.view)));
      case "read_capture_times":
        return this.readCaptureTimes(
          (args.folderPath as string | null) ?? null,
          args.files as { path: string; size: number; modifiedNs: string }[],
        );
      default:
        return undefined;
    }
  }

  private saveView(folderPath: string, view: string) {
    if (new TextEncoder().encode(view).length > maxViewBytes) {
      return { saved: false, pending: 0, error: "The view is larger than 64 KiB" };
    }
    this.views.set(folderPath, view);
    return saved;
  }

  private async readCaptureTimes(
    folderPath: string | null,
    files: { path: string; size: number; modifiedNs: string }[],
  ) {
    if (files.length > maxCaptureFiles) throw new Error("At most 1000 files a call");
    let read = 0;
    let cached = 0;
    const times = files.map(({ path, size, modifiedNs }) => {
      const key = `${folderPath}\u0000${path}\u0000${size}\u0000${modifiedNs}`;
      if (folderPath !== null && this.kept.has(key)) cached += 1;
      else read += 1;
      if (folderPath !== null) this.kept.add(key);
      const time = this.fileTimes.get(path) ?? { captureMs: null, captureText: null };
      return { path, ...time };
    });
    return { times, read, cached };
  }
}
