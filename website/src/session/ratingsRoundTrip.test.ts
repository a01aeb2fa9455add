// @vitest-environment jsdom
// Stars and labels through the page's own bridge calls: saved as they change, back on reopening,
// gone after "Start fresh". The fake bridge keeps a folder's saved files as the session store
// does, and refuses what the store refuses.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { SaveStatus, SessionFileState } from "../bridge/commands";
import { installFakeBridge } from "../bridge/fakeBridge";
import { invoke } from "../bridge/invoke";
import { itemsFromListing } from "../culling/intake";
import { openSavedSession } from "./opening";
import { buildPhotos } from "./photos";
import { colorLabels, isStars } from "./ratings";
import type { SaveIndicator } from "./saveIndicator";
import { SessionSaver } from "./saver";
import { useSessionStore } from "./store";

const ok: SaveStatus = { saved: true, pending: 0, error: null };

/** The saved files of one folder, as the backend's session store answers them. */
function sessionBackend() {
  const saved = new Map<string, Required<SessionFileState>>();
  const calls: string[] = [];
  installFakeBridge(async ({ cmd, args }) => {
    calls.push(cmd);
    if (cmd === "open_session") {
      return { folder: "/shoot", saved: [...saved.values()], notice: null, status: ok };
    }
    if (cmd === "save_session_photo") {
      const files = args.files as SessionFileState[];
      const refused = files.find(
        (f) =>
          !isStars(f.stars ?? 0) ||
          !(f.label == null || (colorLabels as readonly string[]).includes(f.label)),
      );
      if (refused) return { saved: false, pending: 0, error: `refused ${refused.fileName}` };
      for (const f of files) saved.set(f.fileName, { stars: 0, label: null, ...f });
      return ok;
    }
    if (cmd === "start_fresh_session") {
      saved.clear();
      return ok;
    }
    throw new Error(`unexpected ${cmd}`);
  });
  return { saved, calls };
}

function listed() {
  return buildPhotos(
    itemsFromListing(
      ["a.nef", "b.nef", "c.nef"].map((name) => ({
        name,
        path: `/shoot/${name}`,
        size: 10,
        modifiedNs: "1700000000000000001",
      })),
    ),
  );
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("stars and labels of a saved folder", () => {
  let shown: SaveIndicator[] = [];
  let saver: SessionSaver;
  let stop = () => {};
  beforeEach(() => {
    shown = [];
    saver = new SessionSaver(invoke, (indicator) => shown.push(indicator));
    stop = useSessionStore.subscribe((state, previous) => saver.onChange(state, previous));
    useSessionStore.getState().reset();
  });
  afterEach(() => {
    stop();
    saver.end();
  });

  async function open() {
    const opened = await openSavedSession(invoke, "/shoot", listed());
    useSessionStore.getState().setPhotos(opened.photos, opened.start);
    saver.begin(opened.savedFolder, opened.status);
    return opened;
  }

  const marks = () =>
    useSessionStore.getState().photos.map((p) => [p.decision, p.stars ?? 0, p.label ?? null]);

  it("come back on reopening as they were left, and are gone after a start afresh", async () => {
    const backend = sessionBackend();
    await open();
    const store = useSessionStore.getState();
    store.rate(4);
    store.toggleLabel("blue");
    store.browse(1);
    store.toggleLabel("red");
    store.browse(2);
    store.rate(2);
    store.rate(0); // the stars go, the keep they made stays
    await settled();
    expect(shown.at(-1)).toEqual({ kind: "saved" });
    expect(backend.calls.filter((c) => c === "save_session_photo")).toHaveLength(5);

    const reopened = await open();
    expect(marks()).toEqual([
      ["keep", 4, "blue"],
      [null, 0, "red"],
      ["keep", 0, null],
    ]);
    expect(reopened.decided).toBe(2);
    // The first undecided photo is current, though it carries a label.
    expect(useSessionStore.getState().index).toBe(1);

    saver.startFresh(() => useSessionStore.getState().startFresh());
    await settled();
    expect(marks()).toEqual([
      [null, 0, null],
      [null, 0, null],
      [null, 0, null],
    ]);
    await open();
    expect(marks()).toEqual([
      [null, 0, null],
      [null, 0, null],
      [null, 0, null],
    ]);
    expect(backend.saved.size).toBe(0);
  });
});
