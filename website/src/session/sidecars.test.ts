import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Invoke } from "../bridge/commands";
import type { SidecarSettings } from "../settings/sidecarSettings";
import {
  HINTS_DELAY_MS,
  hintLabelColor,
  hintStars,
  labelHintText,
  markedOnDisk,
  ratingText,
  rejectedElsewhere,
  restoreSidecarRatings,
  sidecarNotices,
  startSidecarSync,
  syncSavedSidecars,
  writeDecisionsSoFar,
  writeSoFarQuestion,
} from "./sidecars";
import { useSessionStore } from "./store";
import type { Photo } from "./types";

function photo(name: string, filePath: string | null = `/shoot/${name}`): Photo {
  return {
    file: { name, type: "", size: 0 },
    filePath,
    fileSize: 0,
    url: null,
    isRaw: true,
    decision: null,
    loading: false,
    error: null,
  };
}

interface Call {
  name: string;
  args: Record<string, unknown>;
  at: number;
}

function fakeBackend(notice: (path: string) => string | null = () => null) {
  const calls: Call[] = [];
  const invoke = (async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args, at: Date.now() });
    if (name === "write_xmp_rating") {
      const file = args.filePath as string;
      return { file, sidecars: [], notice: notice(file) };
    }
    if (name === "restore_xmp_ratings") {
      return {
        results: (args.files as string[]).map((file) => ({ file, sidecars: [], notice: null })),
      };
    }
    if (name === "sync_xmp_ratings") {
      const photos = args.photos as { filePath: string }[];
      return { results: photos.map((p) => ({ file: p.filePath, sidecars: [], notice: null })) };
    }
    if (name === "read_xmp_hints") {
      return {
        hints: (args.files as string[])
          .filter((f) => f.endsWith("b.cr2"))
          .map((file) => ({ file, rating: "-1", label: null })),
      };
    }
    throw new Error(`unexpected ${name}`);
  }) as unknown as Invoke;
  return { calls, invoke };
}

/**
 * Each test of the describe block this is called in runs on a fake clock, with an empty
 * session and sidecars written; its sync is stopped after it.
 */
function syncEachTest() {
  const sync = {
    settings: { write: true, name: "IMG_0001.xmp" } as SidecarSettings,
    stop: () => {},
    start(backend: ReturnType<typeof fakeBackend>) {
      sync.stop = startSidecarSync({ invoke: backend.invoke, settings: () => sync.settings });
    },
  };
  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 });
    sync.settings = { write: true, name: "IMG_0001.xmp" };
    sync.stop = () => {};
    useSessionStore.getState().reset();
  });
  afterEach(() => {
    sync.stop();
    vi.useRealTimers();
  });
  return sync;
}

describe("sidecar sync", () => {
  const sync = syncEachTest();
  const start = (backend: ReturnType<typeof fakeBackend>) => sync.start(backend);

  it("writes a change at once, then at most once a second per file with the latest decision", async () => {
    const backend = fakeBackend();
    start(backend);
    const store = useSessionStore.getState();
    store.setPhotos([photo("a.cr2"), photo("b.cr2"), photo("c.jpg", null)]);
    await vi.advanceTimersByTimeAsync(0);
    const writes = () => backend.calls.filter((c) => c.name === "write_xmp_rating");

    store.decide("keep"); // a.cr2, written at once
    await vi.advanceTimersByTimeAsync(0);
    store.undo(); // a.cr2 back to none, within the second
    store.decide("delete"); // a.cr2 again: only this one is written, a second after the first
    store.decide("star"); // b.cr2: a file of its own, written at once
    store.decide("keep"); // c.jpg has no path: nothing to write
    await vi.advanceTimersByTimeAsync(0);
    expect(writes().map((c) => [c.args.filePath, c.args.decision])).toEqual([
      ["/shoot/a.cr2", "keep"],
      ["/shoot/b.cr2", "star"],
    ]);
    await vi.advanceTimersByTimeAsync(999);
    expect(writes()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes().map((c) => [c.args.filePath, c.args.decision, c.at - 1_000_000])).toEqual([
      ["/shoot/a.cr2", "keep", 0],
      ["/shoot/b.cr2", "star", 0],
      ["/shoot/a.cr2", "delete", 1000],
    ]);
    expect(writes()[0]?.args.withExtension).toBe(false);
  });

  it("names the other style when chosen, and with the setting off only gives back on undo", async () => {
    const backend = fakeBackend();
    start(backend);
    const store = useSessionStore.getState();
    store.setPhotos([photo("a.cr2"), photo("b.cr2")]);
    sync.settings = { write: true, name: "IMG_0001.CR2.xmp" };
    store.decide("keep");
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.calls.at(-1)).toMatchObject({
      name: "write_xmp_rating",
      args: { filePath: "/shoot/a.cr2", decision: "keep", withExtension: true },
    });
    sync.settings = { write: false, name: "IMG_0001.xmp" };
    store.decide("delete"); // b.cr2: the setting is off, nothing is written
    await vi.advanceTimersByTimeAsync(2000);
    expect(backend.calls.filter((c) => c.args.filePath === "/shoot/b.cr2")).toEqual([]);
    store.undo(); // b.cr2 back to none: what was written earlier is given back
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.calls.at(-1)).toMatchObject({
      name: "restore_xmp_ratings",
      args: { files: ["/shoot/b.cr2"] },
    });
  });

  it("shows a sidecar's notice on its photo until a later write succeeds", async () => {
    let failing = true;
    const backend = fakeBackend((path) =>
      failing ? `Could not update ${path.slice(7, -4)}.xmp: Permission denied (os error 13)` : null,
    );
    start(backend);
    const store = useSessionStore.getState();
    store.setPhotos([photo("IMG_0001.CR2"), photo("IMG_0002.CR2")]);
    store.decide("delete");
    await vi.advanceTimersByTimeAsync(0);
    expect(useSessionStore.getState().photos[0]?.sidecarNotice).toBe(
      "Could not update IMG_0001.xmp: Permission denied (os error 13)",
    );
    expect(sidecarNotices(useSessionStore.getState().photos)).toEqual([
      "Could not update IMG_0001.xmp: Permission denied (os error 13)",
    ]);
    failing = false;
    store.undo();
    await vi.advanceTimersByTimeAsync(1000);
    expect(useSessionStore.getState().photos[0]?.sidecarNotice).toBeNull();
  });

  it("reads the hints of a new folder's photos once its first preview is in; they never become decisions", async () => {
    const backend = fakeBackend();
    start(backend);
    useSessionStore.getState().setPhotos([photo("a.cr2"), photo("b.cr2"), photo("c.jpg", null)]);
    await vi.advanceTimersByTimeAsync(100);
    // The first photo's preview goes ahead of the sidecars.
    expect(backend.calls).toEqual([]);
    useSessionStore.getState().setPhotoUrl(0, "preview://localhost/shoot/a.cr2");
    await vi.advanceTimersByTimeAsync(0);
    // So does the frame that shows it.
    expect(backend.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(60);
    expect(backend.calls.map(({ name, args }) => ({ name, args }))).toEqual([
      { name: "read_xmp_hints", args: { files: ["/shoot/a.cr2", "/shoot/b.cr2"] } },
    ]);
    const photos = useSessionStore.getState().photos;
    expect(photos.map((p) => p.sidecarHint ?? null)).toEqual([
      null,
      { rating: "-1", label: null },
      null,
    ]);
    expect(photos.map((p) => p.decision)).toEqual([null, null, null]);
  });

  it("reads the hints anyway when the first preview takes long", async () => {
    const backend = fakeBackend();
    start(backend);
    useSessionStore.getState().setPhotos([photo("a.cr2")]);
    await vi.advanceTimersByTimeAsync(HINTS_DELAY_MS - 1);
    expect(backend.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(60); // and a frame
    expect(backend.calls.map((c) => c.name)).toEqual(["read_xmp_hints"]);
  });

  it("restoring drops the writes still waiting for those files", async () => {
    const backend = fakeBackend();
    start(backend);
    const store = useSessionStore.getState();
    store.setPhotos([{ ...photo("a.cr2"), url: "preview://localhost/shoot/a.cr2" }]);
    store.decide("keep");
    await vi.advanceTimersByTimeAsync(0);
    store.undo();
    store.decide("delete"); // waits for the second to pass
    await restoreSidecarRatings(["/shoot/a.cr2"], backend.invoke);
    await vi.advanceTimersByTimeAsync(5000);
    expect(backend.calls.map((c) => [c.name, c.args.decision ?? c.args.files])).toEqual([
      ["read_xmp_hints", ["/shoot/a.cr2"]],
      ["write_xmp_rating", "keep"],
      ["restore_xmp_ratings", ["/shoot/a.cr2"]],
    ]);
  });
});

describe("stars and labels in sidecars", () => {
  const sync = syncEachTest();
  const writes = (backend: ReturnType<typeof fakeBackend>) =>
    backend.calls
      .filter((c) => c.name === "write_xmp_rating")
      .map((c) => [c.args.filePath, c.args.decision, c.args.stars, c.args.label]);

  it("writes each change of stars or label with the decision, a second apart per file", async () => {
    const backend = fakeBackend();
    sync.start(backend);
    const store = useSessionStore.getState();
    store.setPhotos([photo("a.cr2"), photo("b.cr2")]);
    store.rate(3); // a: undecided becomes a keep with 3 stars, written at once
    await vi.advanceTimersByTimeAsync(0);
    store.toggleLabel("red");
    store.toggleLabel("yellow"); // only the latest waits for the second
    await vi.advanceTimersByTimeAsync(1000);
    store.rate(0); // the stars go, the keep stays
    await vi.advanceTimersByTimeAsync(1000);
    store.undo(); // the stars come back
    await vi.advanceTimersByTimeAsync(1000);
    store.rate(3); // the same stars again: no change, nothing written
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes(backend)).toEqual([
      ["/shoot/a.cr2", "keep", 3, null],
      ["/shoot/a.cr2", "keep", 3, "yellow"],
      ["/shoot/a.cr2", "keep", 0, "yellow"],
      ["/shoot/a.cr2", "keep", 3, "yellow"],
    ]);
  });

  it("with the setting off gives back only once the photo holds nothing of the app's", async () => {
    const backend = fakeBackend();
    sync.start(backend);
    sync.settings = { write: false, name: "IMG_0001.xmp" };
    const store = useSessionStore.getState();
    store.setPhotos([photo("a.cr2"), photo("b.cr2")]);
    await vi.advanceTimersByTimeAsync(2000);
    const restores = () => backend.calls.filter((c) => c.name === "restore_xmp_ratings").length;
    store.toggleLabel("green");
    store.rate(4);
    await vi.advanceTimersByTimeAsync(1000);
    store.undo(); // the stars and the keep go, the label stays
    await vi.advanceTimersByTimeAsync(1000);
    expect(restores()).toBe(0);
    store.undo(); // the label goes too: what an earlier write left is given back
    await vi.advanceTimersByTimeAsync(1000);
    expect(restores()).toBe(1);
    expect(writes(backend)).toEqual([]);
  });

  it("counts and writes labelled or rated photos among the marks made so far", async () => {
    const backend = fakeBackend();
    sync.start(backend);
    const photos: Photo[] = [
      { ...photo("a.cr2"), label: "green" },
      { ...photo("b.cr2"), decision: "keep", stars: 5 },
      { ...photo("c.cr2"), label: "red", removed: "deleted" },
      photo("d.cr2"),
    ];
    expect(markedOnDisk(photos).map((p) => p.file.name)).toEqual(["a.cr2", "b.cr2"]);
    writeDecisionsSoFar(photos);
    await vi.advanceTimersByTimeAsync(0);
    expect(writes(backend)).toEqual([
      ["/shoot/a.cr2", null, 0, "green"],
      ["/shoot/b.cr2", "keep", 5, null],
    ]);
  });
});

describe("rating texts", () => {
  // The label has a row of its own beside the rating, so the rating row never shows it.
  it.each([
    // hint, Rating row, Label row, label colour, stars, rejected
    [{ rating: "3", label: null }, "★★★☆☆", "", null, 3, false],
    [{ rating: "5", label: "Red" }, "★★★★★", "Red", "red", 5, false],
    [{ rating: "1.0", label: null }, "★☆☆☆☆", "", null, 1, false],
    [{ rating: "-1", label: "Red" }, "Rejected", "Red", "red", 0, true],
    [{ rating: "0", label: "Purple" }, "", "Purple", null, 0, false],
    [{ rating: null, label: "Green" }, "", "Green", "green", 0, false],
    [{ rating: "7", label: "blue " }, "", "blue ", "blue", 0, false],
    [{ rating: null, label: null }, "", "", null, 0, false],
    [null, "", "", null, 0, false],
  ])("%j shows %s and %s", (hint, text, label, color, stars, rejected) => {
    expect(ratingText(hint)).toBe(text);
    expect(labelHintText(hint)).toBe(label);
    expect(hintLabelColor(hint)).toBe(color);
    expect(hintStars(hint)).toBe(stars);
    expect(rejectedElsewhere(hint)).toBe(rejected);
  });
});

describe("sidecars when the window closes, the setting turns on, a session reopens", () => {
  const sync = syncEachTest();
  const hooks = globalThis as unknown as { __velmoraFinishWrites?: () => Promise<void> };

  const writes = (backend: ReturnType<typeof fakeBackend>) =>
    backend.calls
      .filter((c) => c.name === "write_xmp_rating")
      .map((c) => [c.args.filePath, c.args.decision, c.at - 1_000_000]);

  it("writes what waits for its second at once when the window closes, then answers", async () => {
    const backend = fakeBackend();
    sync.start(backend);
    const store = useSessionStore.getState();
    store.setPhotos([photo("a.cr2"), photo("b.cr2")]);
    store.decide("keep"); // a: at once
    await vi.advanceTimersByTimeAsync(0);
    store.undo();
    store.decide("star"); // a: waits for its second
    await vi.advanceTimersByTimeAsync(100);
    expect(writes(backend)).toEqual([["/shoot/a.cr2", "keep", 0]]);
    let finished = false;
    void hooks.__velmoraFinishWrites?.().then(() => (finished = true));
    await vi.advanceTimersByTimeAsync(20);
    expect(writes(backend)).toEqual([
      ["/shoot/a.cr2", "keep", 0],
      ["/shoot/a.cr2", "star", 100],
    ]);
    expect(finished).toBe(true);
    sync.stop();
    expect(hooks.__velmoraFinishWrites).toBeUndefined();
  });

  it("writes the decisions made so far, skipping photos without a file or moved away", async () => {
    const backend = fakeBackend();
    sync.start(backend);
    const pair = { ...photo("d.nef"), decision: "star" as const };
    pair.companion = {
      file: { name: "d.jpg", type: "", size: 0 },
      filePath: "/shoot/d.jpg",
      fileSize: 0,
    };
    writeDecisionsSoFar([
      { ...photo("a.cr2"), decision: "keep" },
      { ...photo("b.cr2"), decision: "delete", removed: "trash" },
      { ...photo("c.jpg", null), decision: "keep" },
      photo("e.cr2"),
      pair,
    ]);
    await vi.advanceTimersByTimeAsync(0);
    expect(
      backend.calls.map((c) => [c.args.filePath, c.args.decision, c.args.companionPath]),
    ).toEqual([
      ["/shoot/a.cr2", "keep", null],
      ["/shoot/d.nef", "star", "/shoot/d.jpg"],
    ]);
    expect(writeSoFarQuestion(1)).toBe("Write the 1 decision made so far to sidecars?");
    expect(writeSoFarQuestion(14)).toBe("Write the 14 decisions made so far to sidecars?");
  });

  it("brings a reopened session's sidecars up to date only with the setting on", async () => {
    const backend = fakeBackend();
    sync.start(backend);
    const store = useSessionStore.getState();
    store.setPhotos([
      { ...photo("a.cr2"), decision: "star", stars: 2, label: "blue" },
      photo("b.cr2"),
      { ...photo("c.cr2"), decision: "delete", removed: "trash" },
      photo("d.jpg", null),
    ]);
    const { generation } = useSessionStore.getState();
    await syncSavedSidecars(generation, backend.invoke, () => ({ ...sync.settings, write: false }));
    expect(backend.calls.filter((c) => c.name === "sync_xmp_ratings")).toEqual([]);
    await syncSavedSidecars(generation, backend.invoke, () => sync.settings);
    const synced = backend.calls.filter((c) => c.name === "sync_xmp_ratings");
    expect(synced.map((c) => c.args.photos)).toEqual([
      [
        { filePath: "/shoot/a.cr2", decision: "star", stars: 2, label: "blue" },
        { filePath: "/shoot/b.cr2", decision: null, stars: 0, label: null },
      ],
    ]);
  });
});
