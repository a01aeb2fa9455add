import { describe, expect, it } from "vitest";
import {
  countFilters,
  filteredSequence,
  landingPosition,
  matches,
  nextUndecided,
  openingPlace,
  parseView,
  positionAfterDecision,
  showAll,
  viewText,
  type PhotoFilter,
} from "./filters";
import { identity, sequenceOf } from "./sequence";
import type { ColorLabel, Decision, Removal } from "./types";

interface P {
  decision: Decision | null;
  stars?: number;
  label?: ColorLabel | null;
  removed?: Removal | null;
}

const p = (
  decision: Decision | null,
  stars = 0,
  label: ColorLabel | null = null,
  removed: Removal | null = null,
): P => ({ decision, stars, label, removed });

const filter = (change: Partial<PhotoFilter>): PhotoFilter => ({ ...showAll, ...change });

// 0 undecided · 1 keep ★★★ red · 2 favourite ★★★★★ blue · 3 rejected ★ red · 4 keep ★★ green
// 5 undecided moved to the Trash · 6 undecided ★★★ red
const shoot: P[] = [
  p(null),
  p("keep", 3, "red"),
  p("star", 5, "blue"),
  p("delete", 1, "red"),
  p("keep", 2, "green"),
  p(null, 0, null, "trash"),
  p(null, 3, "red"),
];

const passing = (f: PhotoFilter, photos: readonly P[] = shoot) =>
  photos.flatMap((photo, i) => (matches(photo, f) ? [i] : []));

describe("matches", () => {
  it.each<[string, Partial<PhotoFilter>, number[]]>([
    ["All lets every photo through, also one moved away", {}, [0, 1, 2, 3, 4, 5, 6]],
    ["Undecided", { decision: "undecided" }, [0, 6]],
    ["Keeps", { decision: "keeps" }, [1, 4]],
    ["Favourites", { decision: "favourites" }, [2]],
    ["Rejected", { decision: "rejected" }, [3]],
    ["at least 3 stars", { minStars: 3 }, [1, 2, 6]],
    ["at least 5 stars", { minStars: 5 }, [2]],
    ["a red label", { labels: ["red"] }, [1, 3, 6]],
    ["a red or a blue label", { labels: ["red", "blue"] }, [1, 2, 3, 6]],
    ["Keeps AND 3 stars", { decision: "keeps", minStars: 3 }, [1]],
    ["Undecided AND red", { decision: "undecided", labels: ["red"] }, [6]],
    ["2 stars AND red or green", { minStars: 2, labels: ["red", "green"] }, [1, 4, 6]],
    ["Rejected AND blue: none", { decision: "rejected", labels: ["blue"] }, []],
    ["a yellow label: none", { labels: ["yellow"] }, []],
  ])("%s", (_, change, expected) => {
    expect(passing(filter(change))).toEqual(expected);
  });
});

describe("countFilters", () => {
  it("counts each choice over the whole session, leaving out the photos moved away", () => {
    const counts = countFilters(shoot);
    expect(counts.decision).toEqual({
      all: 6,
      undecided: 2,
      keeps: 2,
      favourites: 1,
      rejected: 1,
    });
    expect(counts.atLeast).toEqual([6, 5, 4, 3, 1, 1]);
    expect(counts.labels).toEqual({ red: 3, yellow: 0, green: 1, blue: 1 });
  });

  it("counts each filter's photos: the counts agree with what the filters let through", () => {
    const counts = countFilters(shoot);
    expect(passing(filter({ decision: "keeps" })).length).toBe(counts.decision.keeps);
    expect(passing(filter({ minStars: 2 })).length).toBe(counts.atLeast[2]);
    expect(passing(filter({ labels: ["red"] })).length).toBe(counts.labels.red);
  });
});

describe("filteredSequence", () => {
  const order = [6, 5, 4, 3, 2, 1, 0];

  it("keeps the order given and the photos that pass", () => {
    const shown = filteredSequence(shoot, order, filter({ labels: ["red"] }), null);
    expect(shown.positions).toEqual([6, 3, 1]);
    expect([6, 3, 1, 0, shoot.length].map(shown.rankOf)).toEqual([0, 1, 2, -1, 3]);
    expect([0, 2, 3, -1].map(shown.positionAt)).toEqual([6, 1, shoot.length, shoot.length]);
  });

  it("keeps showing the current photo after it stops passing, until the user moves on", () => {
    // Photo 0 was undecided and current; it was just kept.
    const decided = shoot.map((photo, i) =>
      i === 0 ? { ...photo, decision: "keep" as const } : photo,
    );
    const undecided = filter({ decision: "undecided" });
    expect(filteredSequence(decided, identity(7), undecided, 0).positions).toEqual([0, 6]);
    // Moved on to photo 6: photo 0 goes.
    expect(filteredSequence(decided, identity(7), undecided, 6).positions).toEqual([6]);
  });

  it("shows every photo in order when no filter is on", () => {
    expect(filteredSequence(shoot, order, showAll, 2).positions).toEqual(order);
  });

  it("shows nothing for a filter no photo passes", () => {
    const none = filteredSequence(shoot, identity(7), filter({ labels: ["yellow"] }), null);
    expect(none.positions).toEqual([]);
    expect(none.rankOf(0)).toBe(-1);
    expect(none.positionAt(0)).toBe(shoot.length);
  });
});

describe("landingPosition", () => {
  it.each<[string, Partial<PhotoFilter>, number, number | null]>([
    ["the current photo when it passes", { labels: ["red"] }, 3, 3],
    ["the nearest later photo that passes", { decision: "keeps" }, 3, 4],
    ["the nearest earlier one when it is nearer", { decision: "favourites" }, 3, 2],
    ["the later one of two as near", { minStars: 3 }, 4, 6],
    ["the earlier ones when none later passes", { decision: "keeps" }, 6, 4],
    ["none when no photo passes", { labels: ["yellow"] }, 3, null],
    ["the end stays the end while a photo passes", { decision: "keeps" }, 7, 7],
    ["none from the end when no photo passes", { decision: "rejected", minStars: 5 }, 7, null],
  ])("%s", (_, change, current, expected) => {
    expect(landingPosition(shoot, identity(7), filter(change), current)).toBe(expected);
  });

  it("measures nearness in the order shown, not in positions", () => {
    // In this order photo 4 sits right after photo 0, and photo 1 far from it.
    const order = [0, 4, 2, 3, 5, 6, 1];
    expect(landingPosition(shoot, order, filter({ decision: "keeps" }), 0)).toBe(4);
  });
});

describe("nextUndecided", () => {
  const photos = [p("keep"), p(null), p("delete"), p(null), p("star"), p(null, 0, null, "trash")];
  const all = sequenceOf(identity(6), 6);

  it.each<[string, number, number | null]>([
    ["the next one after the current photo", 1, 3],
    ["wrapping once to the start", 3, 1],
    ["from a decided photo", 4, 1],
    ["from the end, the first one", 6, 1],
  ])("%s", (_, from, expected) => {
    expect(nextUndecided(photos, all, from)).toBe(expected);
  });

  it("comes back to the current photo when it is the only one left", () => {
    const one = [p("keep"), p(null), p("delete")];
    expect(nextUndecided(one, sequenceOf(identity(3), 3), 1)).toBe(1);
  });

  it("is null when every photo shown is decided; photos moved away do not count", () => {
    const done = [p("keep"), p("delete"), p(null, 0, null, "deleted")];
    expect(nextUndecided(done, sequenceOf(identity(3), 3), 0)).toBeNull();
  });

  it("looks only among the photos shown, in their order", () => {
    const shown = sequenceOf([4, 3, 0], 6);
    expect(nextUndecided(photos, shown, 4)).toBe(3);
    expect(nextUndecided(photos, sequenceOf([4, 0, 2], 6), 4)).toBeNull();
  });
});

describe("openingPlace", () => {
  const photos = [p("keep"), p(null), p("delete"), p(null), p(null, 0, null, "trash")];
  it.each<[string, number[], number | null]>([
    ["the first undecided photo in the order shown", [2, 3, 0, 1], 3],
    ["passing photos moved away", [4, 0, 1], 1],
    ["the first photo when every one shown is decided", [2, 0], 2],
    ["none when nothing is shown", [], null],
  ])("%s", (_, positions, expected) => {
    expect(openingPlace(photos, sequenceOf(positions, photos.length))).toBe(expected);
  });
});

describe("positionAfterDecision", () => {
  const photos = [p(null), p("keep"), p(null), p(null)];
  const shown = sequenceOf([3, 0, 1, 2], 4);

  it.each<[string, number, "next" | "undecided", number]>([
    ["Next photo: the next one shown", 0, "next", 1],
    ["Next photo: the end after the last one shown", 2, "next", 4],
    ["Next undecided: skips the decided ones", 0, "undecided", 2],
    ["Next undecided: wraps to the start", 2, "undecided", 3],
  ])("%s", (_, from, after, expected) => {
    expect(positionAfterDecision(photos, shown, from, after)).toBe(expected);
  });

  it("Next undecided: the end once the photo decided was the last undecided one", () => {
    const last = [p("keep"), p(null), p("delete")];
    expect(positionAfterDecision(last, sequenceOf(identity(3), 3), 1, "undecided")).toBe(3);
  });
});

describe("the saved view", () => {
  it("comes back as it was saved", () => {
    const chosen = filter({ decision: "keeps", minStars: 2, labels: ["red", "blue"] });
    expect(parseView(viewText(chosen))).toEqual(chosen);
    expect(parseView(viewText(showAll))).toEqual(showAll);
  });

  it("keeps the labels once each, in the bar's order", () => {
    const text = JSON.stringify({
      version: 1,
      decision: "all",
      minStars: 0,
      labels: ["blue", "red", "blue"],
    });
    expect(parseView(text).labels).toEqual(["red", "blue"]);
  });

  it.each<[string, string | null | undefined]>([
    ["no view saved", null],
    ["absent", undefined],
    ["not JSON", "{decision:"],
    ["JSON that is no object", "[1,2]"],
    ["JSON null", "null"],
    ["an older view without a version", '{"decision":"keeps","minStars":0,"labels":[]}'],
    ["a newer version", '{"version":2,"decision":"keeps","minStars":0,"labels":[]}'],
    ["an unknown decision", '{"version":1,"decision":"maybe","minStars":0,"labels":[]}'],
    ["too many stars", '{"version":1,"decision":"all","minStars":6,"labels":[]}'],
    ["stars that are no whole number", '{"version":1,"decision":"all","minStars":1.5,"labels":[]}'],
    ["an unknown label", '{"version":1,"decision":"all","minStars":0,"labels":["purple"]}'],
    ["labels that are no list", '{"version":1,"decision":"all","minStars":0,"labels":"red"}'],
  ])("%s shows all", (_, text) => {
    expect(parseView(text)).toEqual(showAll);
  });
});
