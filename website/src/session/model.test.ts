import { describe, expect, it } from "vitest";
import * as m from "./model";
import {
  buildPhotos,
  countDecisions,
  firstUndecided,
  presentCount,
  undecidedCount,
} from "./photos";
import type { Decision } from "./types";

function session(n: number): m.SessionState {
  const items = Array.from({ length: n }, (_, i) => ({
    name: `p${i}.jpg`,
    type: "image/jpeg",
    size: 1,
  }));
  return m.setPhotos(m.initialSession, buildPhotos(items));
}

function decisions(state: m.SessionState): (Decision | null)[] {
  return state.photos.map((p) => p.decision);
}

describe("session model", () => {
  it("decide records the previous decision and advances, finishing after the last photo", () => {
    let s = session(2);
    s = m.decide(s, "keep");
    s = m.decide(s, "star");
    expect(s.index).toBe(2);
    expect(decisions(s)).toEqual(["keep", "star"]);
    expect(s.history).toEqual([
      { index: 0, prevDecision: null },
      { index: 1, prevDecision: null },
    ]);
    // Finished: nothing changes, not even history.
    expect(m.decide(s, "delete")).toBe(s);
    expect(m.decide(m.initialSession, "keep")).toBe(m.initialSession);
  });

  it("re-deciding a browsed photo is undone back to its earlier decision and position", () => {
    let s = session(5);
    s = m.decide(m.decide(m.decide(m.decide(s, "keep"), "keep"), "keep"), "delete");
    s = m.browse(s, 3);
    s = m.decide(s, "keep");
    expect(s.history.at(-1)).toEqual({ index: 3, prevDecision: "delete" });
    s = m.browse(s, 0);
    s = m.undo(s);
    expect(s.index).toBe(3);
    expect(s.photos[3]?.decision).toBe("delete");
  });

  it("undo after browsing jumps back to the last decided photo and clears it", () => {
    let s = session(6);
    for (let i = 0; i < 5; i++) s = m.decide(s, "keep");
    s = m.browse(s, 1);
    s = m.undo(s);
    expect(s.index).toBe(4);
    expect(s.photos[4]?.decision).toBeNull();
    expect(s.history).toHaveLength(4);
  });

  it("browse ignores positions outside the list and leaves history alone", () => {
    let s = m.decide(m.decide(m.decide(session(3), "keep"), "keep"), "keep");
    expect(m.browse(s, -1)).toBe(s);
    expect(m.browse(s, 3)).toBe(s);
    s = m.browse(s, 2);
    expect(s.index).toBe(2);
    expect(s.history).toHaveLength(3);
  });

  it("undo with an empty history changes nothing; setPhotos starts a fresh history", () => {
    const s = session(2);
    expect(m.undo(s)).toBe(s);
    const decided = m.decide(s, "keep");
    const fresh = m.setPhotos(decided, s.photos);
    expect(fresh.history).toEqual([]);
    expect(fresh.index).toBe(0);
    expect(fresh.generation).toBe(decided.generation + 1);
    expect(m.undo(fresh)).toBe(fresh);
  });

  it("photo setters touch only the given position and keep the url on failure", () => {
    let s = session(2);
    s = m.setPhotoLoading(s, 1, true);
    s = m.setPhotoError(s, 1, "bad");
    expect(s.photos[1]).toMatchObject({ loading: false, error: "bad", url: null });
    s = m.setPhotoUrl(s, 1, "blob:x");
    expect(s.photos[1]).toMatchObject({ loading: false, error: null, url: "blob:x" });
    s = m.setPhotoError(s, 1, "later");
    expect(s.photos[1]?.url).toBe("blob:x");
    expect(s.photos[0]).toMatchObject({ url: null, error: null, loading: false });
    expect(m.setPhotoUrl(s, 7, "blob:y")).toBe(s);
    expect(m.setPhotoLoading(s, -1, true)).toBe(s);
  });

  it("keeps a preview's display copy with it: set together, released together", () => {
    let s = m.setPhotoUrl(session(1), 0, "blob:full", "blob:display");
    expect(s.photos[0]).toMatchObject({ url: "blob:full", displayUrl: "blob:display" });
    s = m.setPhotoUrl(s, 0, "blob:other");
    expect(s.photos[0]).toMatchObject({ url: "blob:other", displayUrl: null });
    s = m.releasePreview(m.setPhotoUrl(s, 0, "blob:full", "blob:display"), 0);
    expect(s.photos[0]).toMatchObject({ url: null, displayUrl: null, loading: false });
  });

  it("marks removed photos without their previews and records a thumbnail that failed", () => {
    let state = session(3);
    state = m.setPhotoUrl(state, 0, "blob:a");
    state = m.setPhotoLoading(state, 2, true);
    state = m.markRemoved(state, [0, 2], "deleted");
    expect(state.photos.map((p) => [p.removed ?? null, p.url, p.loading])).toEqual([
      ["deleted", null, false],
      [null, null, false],
      ["deleted", null, false],
    ]);
    state = m.setPhotoThumb(state, 1, null);
    expect([state.photos[1]!.thumbFailed, state.photos[1]!.thumbUrl]).toEqual([true, null]);
  });

  it("reset empties the session", () => {
    const s = m.reset(m.decide(session(3), "star"));
    expect(s).toMatchObject({ photos: [], index: 0, history: [] });
  });
});

describe("a session of RAW + JPEG pairs", () => {
  it("decides, counts and removes a pair as one photo, keeping both of its files", () => {
    const names = ["1.NEF", "1.JPG", "2.NEF", "2.JPG", "3.JPG"];
    const items = names.map((name) => ({
      name,
      type: "",
      size: 0,
      path: `/s/${name}`,
      listedSize: 1,
    }));
    let s = m.setPhotos(m.initialSession, buildPhotos(items, { pairRawAndJpeg: true }));
    expect(s.photos).toHaveLength(3);
    s = m.decide(m.decide(s, "delete"), "star");
    expect(countDecisions(s.photos)).toEqual({ keep: 0, delete: 1, star: 1 });
    expect(s.index).toBe(2);
    s = m.markRemoved(s, [0], "trash");
    expect(s.photos[0]).toMatchObject({
      removed: "trash",
      decision: "delete",
      filePath: "/s/1.NEF",
      companion: { filePath: "/s/1.JPG" },
    });
    s = m.undo(s);
    expect(s.index).toBe(1);
    expect(decisions(s)).toEqual(["delete", null, null]);
  });

  it("a photo whose file was taken away takes no decision or turn, and leaves the undo history", () => {
    let s = session(4);
    s = m.decide(m.decide(m.decide(s, "delete"), "keep"), "delete");
    s = m.markRemoved(s, [0, 2], "trash");
    expect(s.history).toEqual([{ index: 1, prevDecision: null }]);
    const at0 = m.browse(s, 0);
    expect(m.decide(at0, "keep")).toBe(at0);
    expect(m.rotate(at0, 0, 90)).toBe(at0);
    // Undo reaches past the removed photos to the one still there.
    const undone = m.undo(s);
    expect(undone.index).toBe(1);
    expect(decisions(undone)).toEqual(["delete", null, "delete", null]);
    expect(m.undo(undone)).toBe(undone);
    // Starting fresh leaves them as they are.
    expect(m.startFresh(s).photos[0]).toBe(s.photos[0]);
  });

  it("counts only the photos still in the session", () => {
    let s = session(4);
    s = m.decide(m.decide(s, "delete"), "keep");
    s = m.markRemoved(s, [0], "deleted");
    expect(countDecisions(s.photos)).toEqual({ keep: 1, delete: 0, star: 0 });
    expect(presentCount(s.photos)).toBe(3);
    expect(undecidedCount(s.photos)).toBe(2);
    expect(firstUndecided(s.photos)).toBe(2);
    s = m.markRemoved(s, [2, 3], "trash");
    expect(undecidedCount(s.photos)).toBe(0);
    expect(firstUndecided(s.photos)).toBe(-1);
  });
});

describe("moving through the photos shown", () => {
  it("decide moves to the position it is given, and undo comes back to the photo decided", () => {
    let s = m.browse(session(5), 1);
    s = m.decide(s, "keep", 4);
    expect(s.index).toBe(4);
    s = m.decide(s, "delete", 5);
    expect(s.index).toBe(5);
    expect(decisions(s)).toEqual([null, "keep", null, null, "delete"]);
    s = m.undo(m.undo(s));
    expect(s.index).toBe(1);
    expect(decisions(s)).toEqual([null, null, null, null, null]);
  });
});

describe("setCaptureTimes", () => {
  const listed = (name: string) => ({ name, type: "", size: 0, path: `/shoot/${name}` });
  const start = () =>
    m.setPhotos(m.initialSession, buildPhotos(["a.nef", "b.nef", "c.nef"].map(listed)));

  it("gives the photos of the session their times by path, and leaves the others", () => {
    const s = start();
    const next = m.setCaptureTimes(s, s.generation, [
      { path: "/shoot/b.nef", captureMs: 1000, captureText: "1970:01:01 00:00:01" },
      { path: "/shoot/c.nef", captureMs: null, captureText: "0000:00:00 00:00:00" },
      { path: "/elsewhere/a.nef", captureMs: 5, captureText: null },
    ]);
    expect(next.photos.map((p) => [p.captureMs, p.captureText])).toEqual([
      [undefined, undefined],
      [1000, "1970:01:01 00:00:01"],
      [null, "0000:00:00 00:00:00"],
    ]);
    expect(next.photos[0]).toBe(s.photos[0]);
    expect(next.index).toBe(s.index);
  });

  it("changes nothing for another session, for no times, or for the times it already has", () => {
    const s = start();
    const times = [{ path: "/shoot/a.nef", captureMs: 7, captureText: "x" }];
    expect(m.setCaptureTimes(s, s.generation - 1, times)).toBe(s);
    expect(m.setCaptureTimes(s, s.generation, [])).toBe(s);
    const once = m.setCaptureTimes(s, s.generation, times);
    expect(m.setCaptureTimes(once, once.generation, times)).toBe(once);
  });
});
