import { describe, expect, it } from "vitest";
import * as m from "./model";
import { buildPhotos } from "./photos";
import { rate, starGlyphs, toggleLabel } from "./ratings";
import type { ColorLabel, Decision, Photo } from "./types";

function session(n: number, first: Partial<Photo> = {}): m.SessionState {
  const items = Array.from({ length: n }, (_, i) => ({
    name: `p${i}.jpg`,
    type: "image/jpeg",
    size: 1,
  }));
  const photos = buildPhotos(items).map((p, i) => (i === 0 ? { ...p, ...first } : p));
  return m.setPhotos(m.initialSession, photos);
}

/** What a key does to the current photo: a number of stars, or a label toggled. */
type Key = number | ColorLabel;
const press = (s: m.SessionState, key: Key) =>
  typeof key === "number" ? rate(s, key) : toggleLabel(s, key);

/** The state of each photo as [decision, stars, label]. */
const marks = (s: m.SessionState) =>
  s.photos.map((p) => [p.decision, p.stars ?? 0, p.label ?? null]);

describe("a star or label key on the current photo", () => {
  it.each<
    [Decision | null, number, ColorLabel | null, Key, Decision | null, number, ColorLabel | null]
  >([
    // decision, stars, label before; key; decision, stars, label after
    [null, 0, null, 3, "keep", 3, null],
    [null, 0, null, 5, "keep", 5, null],
    ["delete", 0, null, 1, "keep", 1, null],
    ["keep", 2, null, 5, "keep", 5, null],
    ["star", 0, null, 4, "star", 4, null],
    ["star", 4, "red", 0, "star", 0, "red"],
    ["keep", 3, null, 0, "keep", 0, null],
    ["delete", 2, null, 0, "delete", 0, null],
    [null, 0, "green", 2, "keep", 2, "green"],
    [null, 0, null, "red", null, 0, "red"],
    ["delete", 0, null, "yellow", "delete", 0, "yellow"],
    ["keep", 3, "red", "red", "keep", 3, null],
    ["star", 0, "red", "blue", "star", 0, "blue"],
    [null, 4, "green", "green", null, 4, null],
  ])(
    "%s with %s stars and label %s: key %s gives %s, %s stars, label %s; Z gives it back",
    (decision, stars, label, key, decided, starsAfter, labelAfter) => {
      const before = m.browse(session(3, { decision, stars, label }), 0);
      const after = press(before, key);
      expect(marks(after)[0]).toEqual([decided, starsAfter, labelAfter]);
      // It stays on the photo, one step of the history, the other photos untouched.
      expect(after.index).toBe(0);
      expect(after.history).toHaveLength(1);
      expect(marks(after).slice(1)).toEqual(marks(before).slice(1));
      const undone = m.undo(m.browse(after, 2));
      expect(marks(undone)).toEqual(marks(before));
      expect(undone.index).toBe(0);
      expect(undone.history).toEqual([]);
    },
  );

  it.each<[Partial<Photo>, Key]>([
    [{ decision: "keep", stars: 3 }, 3],
    [{ decision: "star", stars: 0 }, 0],
    [{ decision: null }, 0],
    [{ decision: "delete", stars: 0 }, 0],
  ])("%j with key %s changes nothing and records no step", (photo, key) => {
    const s = session(2, photo);
    expect(press(s, key)).toBe(s);
  });

  it.each([6, -1, 2.5, Number.NaN])("refuses %s stars", (stars) => {
    const s = session(2);
    expect(rate(s, stars)).toBe(s);
    expect(toggleLabel(s, "purple" as ColorLabel)).toBe(s);
  });

  it("does nothing once finished, without photos, or on a photo whose file was moved away", () => {
    const finished = m.decide(m.decide(session(2), "keep"), "keep");
    const removed = m.markRemoved(session(2), [0], "trash");
    for (const s of [finished, m.initialSession, removed]) {
      expect(rate(s, 4)).toBe(s);
      expect(toggleLabel(s, "red")).toBe(s);
    }
  });
});

describe("undoing stars and labels among decisions", () => {
  it("undoes one step at a time, each back on its own photo", () => {
    let s = session(3);
    s = m.decide(s, "keep"); // p0 keep, on to p1
    s = press(s, 4); // p1 keep with 4 stars
    s = press(s, "red");
    s = press(s, "green"); // red becomes green
    s = m.decide(s, "delete"); // p1 delete, keeps its stars and label; on to p2
    s = press(s, "blue"); // p2 blue, undecided
    expect(marks(s)).toEqual([
      ["keep", 0, null],
      ["delete", 4, "green"],
      [null, 0, "blue"],
    ]);
    const steps: unknown[] = [];
    for (let i = 0; i < 6; i++) {
      s = m.undo(s);
      steps.push([s.index, ...marks(s).flat()]);
    }
    expect(steps).toEqual([
      [2, "keep", 0, null, "delete", 4, "green", null, 0, null],
      [1, "keep", 0, null, "keep", 4, "green", null, 0, null],
      [1, "keep", 0, null, "keep", 4, "red", null, 0, null],
      [1, "keep", 0, null, "keep", 4, null, null, 0, null],
      [1, "keep", 0, null, null, 0, null, null, 0, null],
      [0, null, 0, null, null, 0, null, null, 0, null],
    ]);
    expect(m.undo(s)).toBe(s);
  });

  it("forgets the steps of a photo moved away, so an undo never changes it", () => {
    let s = session(2);
    s = press(s, 5);
    s = m.browse(s, 1);
    s = press(s, "yellow");
    s = m.markRemoved(s, [1], "deleted");
    s = m.undo(s);
    expect(marks(s)).toEqual([
      [null, 0, null],
      [null, 0, "yellow"],
    ]);
    expect(s.history).toEqual([]);
  });
});

describe("starting fresh", () => {
  it("forgets stars and labels with the decisions, except on photos moved away", () => {
    let s = session(3);
    s = press(press(s, 2), "red");
    s = m.browse(s, 1);
    s = press(s, "blue");
    s = m.browse(s, 2);
    s = press(s, 5);
    s = m.markRemoved(s, [2], "trash");
    s = m.startFresh(s);
    expect(marks(s)).toEqual([
      [null, 0, null],
      [null, 0, null],
      ["keep", 5, null],
    ]);
    expect(s.history).toEqual([]);
    expect(s.index).toBe(0);
  });
});

describe("star glyphs", () => {
  it.each([
    [0, "", "☆☆☆☆☆"],
    [3, "★★★", "☆☆"],
    [5, "★★★★★", ""],
    [9, "", "☆☆☆☆☆"],
  ])("%s stars draw %s then %s", (stars, filled, empty) => {
    expect(starGlyphs(stars)).toEqual({ filled, empty });
  });
});
