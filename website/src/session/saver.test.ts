import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Invoke, SaveStatus } from "../bridge/commands";
import { itemsFromListing } from "../culling/intake";
import * as m from "./model";
import { buildPhotos } from "./photos";
import { rate, toggleLabel } from "./ratings";
import type { SaveIndicator } from "./saveIndicator";
import { SessionSaver } from "./saver";

interface Call {
  name: string;
  args: Record<string, unknown>;
  answer: (status: SaveStatus) => void;
  fail: (error: Error) => void;
}

const ok: SaveStatus = { saved: true, pending: 0, error: null };
const full: SaveStatus = { saved: false, pending: 1, error: "the disk is full" };

function harness() {
  const calls: Call[] = [];
  const shown: SaveIndicator[] = [];
  const invoke = ((name: string, args?: Record<string, unknown>) =>
    new Promise((answer, fail) => calls.push({ name, args: args ?? {}, answer, fail }))) as Invoke;
  const saver = new SessionSaver(invoke, (indicator) => shown.push(indicator), 1000);
  const last = () => shown.at(-1);
  return { calls, shown, saver, last };
}

function folderSession(n: number): m.SessionState {
  const photos = buildPhotos(
    itemsFromListing(
      Array.from({ length: n }, (_, i) => ({
        name: `p${i}.nef`,
        path: `/shoot/p${i}.nef`,
        size: 10,
        modifiedNs: "1700000000000000001",
      })),
    ),
  );
  return m.setPhotos(m.initialSession, photos);
}

/** Runs `step` on the session and tells the saver, as the store's subscription does. */
function change(
  saver: SessionSaver,
  state: m.SessionState,
  step: (s: m.SessionState) => m.SessionState,
) {
  const next = step(state);
  saver.onChange(next, state);
  return next;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the session saver", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("saves each decision, turn and undo of a folder's session, and says when all are committed", async () => {
    const { calls, saver, last } = harness();
    saver.begin("/shoot", ok);
    expect(last()).toEqual({ kind: "saved" });
    let s = folderSession(3);
    s = change(saver, s, (x) => m.decide(x, "keep"));
    s = change(saver, s, (x) => m.rotate(x, 1, 90));
    s = change(saver, s, (x) => m.decide(x, "delete"));
    s = change(saver, s, m.undo);
    // Loading a preview is no change to save.
    change(saver, s, (x) => m.setPhotoUrl(x, 2, "blob:x"));
    expect(last()).toEqual({ kind: "saving" });
    expect(calls.map((c) => [c.name, c.args])).toEqual([
      ["save_session_photo", { folderPath: "/shoot", files: [file("p0.nef", "keep", 0)] }],
      ["save_session_photo", { folderPath: "/shoot", files: [file("p1.nef", null, 90)] }],
      ["save_session_photo", { folderPath: "/shoot", files: [file("p1.nef", "delete", 90)] }],
      ["save_session_photo", { folderPath: "/shoot", files: [file("p1.nef", null, 90)] }],
    ]);
    calls.slice(0, 3).forEach((c) => c.answer(ok));
    await flush();
    expect(last()).toEqual({ kind: "saving" });
    calls[3]?.answer(ok);
    await flush();
    expect(last()).toEqual({ kind: "saved" });
  });

  it("saves nothing for chosen files, a new session, or a start afresh photo by photo", () => {
    const { calls, saver, last } = harness();
    saver.begin(null);
    expect(last()).toEqual({ kind: "off" });
    let s = folderSession(2);
    s = change(saver, s, (x) => m.decide(x, "keep"));
    expect(calls).toEqual([]);

    saver.begin("/shoot", ok);
    s = change(saver, s, (x) =>
      m.setPhotos(
        x,
        x.photos.map((p) => ({ ...p, decision: "star" })),
      ),
    );
    expect(calls).toEqual([]);
    saver.startFresh(() => {
      s = change(saver, s, m.startFresh);
    });
    expect(calls.map((c) => [c.name, c.args])).toEqual([
      ["start_fresh_session", { folderPath: "/shoot" }],
    ]);
    expect(s.photos.every((p) => p.decision === null)).toBe(true);
  });

  it("shows why a save failed, retries until it goes through, and ignores an earlier session's answers", async () => {
    const { calls, saver, last } = harness();
    saver.begin("/shoot", ok);
    let s = folderSession(2);
    s = change(saver, s, (x) => m.decide(x, "keep"));
    calls[0]?.answer(full);
    await flush();
    expect(last()).toEqual({ kind: "failed", reason: "the disk is full" });

    vi.advanceTimersByTime(1000);
    expect(calls[1]?.name).toBe("retry_session_saves");
    calls[1]?.answer(full);
    await flush();
    expect(last()).toEqual({ kind: "failed", reason: "the disk is full" });
    vi.advanceTimersByTime(1000);
    calls[2]?.answer(ok);
    await flush();
    expect(last()).toEqual({ kind: "saved" });
    vi.advanceTimersByTime(5000);
    expect(calls).toHaveLength(3);

    // A bridge that rejects is a failure too; a new session drops the old one's answers.
    s = change(saver, s, (x) => m.decide(x, "star"));
    calls[3]?.fail(new Error("bridge gone"));
    await flush();
    expect(last()).toEqual({ kind: "failed", reason: "bridge gone" });
    change(saver, s, (x) => m.decide(x, "delete"));
    saver.begin("/other", ok);
    calls[4]?.answer(full);
    await flush();
    expect(last()).toEqual({ kind: "saved" });
  });

  it("records the files the review screen moved away", () => {
    const { calls, saver } = harness();
    saver.begin("/shoot", ok);
    const s = folderSession(3);
    saver.markMoved([s.photos[0]!, s.photos[2]!], "trash");
    expect(calls.map((c) => [c.name, c.args])).toEqual([
      [
        "mark_session_moved",
        { folderPath: "/shoot", fileNames: ["p0.nef", "p2.nef"], how: "trash" },
      ],
    ]);
  });
});

function file(
  fileName: string,
  decision: string | null,
  rotation: number,
  stars = 0,
  label: string | null = null,
) {
  return {
    fileName,
    size: 10,
    modifiedNs: "1700000000000000001",
    decision,
    rotation,
    stars,
    label,
  };
}

describe("the session saver and ratings", () => {
  it("saves every change of stars or label with the photo's whole state, and their undo", () => {
    const { calls, saver } = harness();
    saver.begin("/shoot", ok);
    let s = folderSession(2);
    s = change(saver, s, (x) => rate(x, 3)); // undecided becomes a keep with 3 stars
    s = change(saver, s, (x) => toggleLabel(x, "green"));
    s = change(saver, s, (x) => rate(x, 3)); // the same stars: nothing changes, nothing saved
    s = change(saver, s, (x) => rate(x, 0)); // the stars go, the keep stays
    s = change(saver, s, (x) => m.decide(x, "delete")); // the label stays with the decision
    s = change(saver, s, m.undo);
    s = change(saver, s, m.undo);
    change(saver, s, m.undo);
    expect(calls.map((c) => c.args.files)).toEqual([
      [file("p0.nef", "keep", 0, 3)],
      [file("p0.nef", "keep", 0, 3, "green")],
      [file("p0.nef", "keep", 0, 0, "green")],
      [file("p0.nef", "delete", 0, 0, "green")],
      [file("p0.nef", "keep", 0, 0, "green")],
      [file("p0.nef", "keep", 0, 3, "green")],
      [file("p0.nef", "keep", 0, 3)],
    ]);
  });

  it("a start afresh clears stars and labels without saving them photo by photo", () => {
    const { calls, saver } = harness();
    saver.begin("/shoot", ok);
    let s = change(saver, folderSession(2), (x) => toggleLabel(rate(x, 5), "red"));
    saver.startFresh(() => {
      s = change(saver, s, m.startFresh);
    });
    expect(calls.map((c) => c.name)).toEqual(["save_session_photo", "start_fresh_session"]);
    expect(s.photos.map((p) => [p.decision, p.stars, p.label])).toEqual([
      [null, 0, null],
      [null, undefined, undefined],
    ]);
  });
});

describe("the session saver and photos moved away", () => {
  it("never saves a photo whose file this window took away, whatever reaches its state", () => {
    const h = harness();
    h.saver.begin("/shoot");
    const s = m.markRemoved(folderSession(2), [0], "trash");
    // Even a state that gives it a decision (the model itself refuses one) saves nothing.
    const photos = s.photos.map((p, i) => (i === 0 ? { ...p, decision: "keep" as const } : p));
    h.saver.onChange({ ...s, photos }, s);
    expect(h.calls).toEqual([]);
    change(h.saver, s, (state) => m.decide(m.browse(state, 1), "keep"));
    expect(h.calls.map((c) => c.name)).toEqual(["save_session_photo"]);
  });
});
