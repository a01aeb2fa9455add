import { describe, expect, it } from "vitest";
import { itemsFromListing } from "../culling/intake";
import { buildPhotos } from "./photos";
import {
  middleEllipsis,
  recentCountText,
  resume,
  resumedText,
  savedFileNames,
  sessionFileStates,
  startFreshQuestion,
} from "./saved";

function listed(names: string[]) {
  return buildPhotos(
    itemsFromListing(
      names.map((name, i) => ({
        name,
        path: `/shoot/${name}`,
        size: 1000 + i,
        modifiedNs: `17000000001234567${i}`,
      })),
    ),
  );
}

describe("resuming a saved session", () => {
  it("puts saved decisions and turns back and starts at the first undecided photo", () => {
    const photos = listed(["a.nef", "b.nef", "c.nef", "d.nef", "e.nef"]);
    const back = resume(photos, [
      { fileName: "a.nef", decision: "keep", rotation: 0 },
      { fileName: "b.nef", decision: "delete", rotation: 90 },
      { fileName: "c.nef", decision: null, rotation: 270 },
      { fileName: "e.nef", decision: "star", rotation: 0 },
      { fileName: "gone.nef", decision: "keep", rotation: 0 },
    ]);
    expect(back.photos.map((p) => [p.decision, p.turn ?? 0])).toEqual([
      ["keep", 0],
      ["delete", 90],
      [null, 270],
      [null, 0],
      ["star", 0],
    ]);
    expect(back.index).toBe(2);
    expect(back.decided).toBe(3);
    // A photo with nothing saved is the very same object.
    expect(back.photos[3]).toBe(photos[3]);
  });

  it.each([
    ["every photo decided: the position is past the last", ["keep", "star"], 2, 2],
    ["nothing decided", [null, null], 0, 0],
  ] as const)("%s", (_, saved, index, decided) => {
    const photos = listed(["a.jpg", "b.jpg"]);
    const back = resume(
      photos,
      saved.map((decision, i) => ({ fileName: `${"ab"[i]}.jpg`, decision, rotation: 0 })),
    );
    expect(back.index).toBe(index);
    expect(back.decided).toBe(decided);
  });

  it("with nothing saved, keeps every photo as it is and starts at the first", () => {
    const photos = listed(["a.nef", "b.nef"]);
    const back = resume(photos, []);
    expect(back).toEqual({ photos, index: 0, decided: 0 });
    expect(back.photos[1]).toBe(photos[1]);
  });

  it("puts saved stars and labels back; they do not count as decisions", () => {
    const photos = listed(["a.nef", "b.nef", "c.nef", "d.nef"]);
    const back = resume(photos, [
      { fileName: "a.nef", decision: "keep", rotation: 0, stars: 4, label: "red" },
      { fileName: "b.nef", decision: "star", rotation: 90, stars: 0, label: "blue" },
      { fileName: "c.nef", decision: null, rotation: 0, stars: 0, label: "green" },
      // Saved by an earlier version: no stars, no label.
      { fileName: "d.nef", decision: "delete", rotation: 0 },
    ]);
    expect(back.photos.map((p) => [p.decision, p.stars ?? 0, p.label ?? null])).toEqual([
      ["keep", 4, "red"],
      ["star", 0, "blue"],
      [null, 0, "green"],
      ["delete", 0, null],
    ]);
    expect(back.decided).toBe(3);
    expect(back.index).toBe(2);
  });

  it("ignores saved values the page does not know", () => {
    const back = resume(listed(["a.nef"]), [
      {
        fileName: "a.nef",
        decision: "maybe" as never,
        rotation: 45,
        stars: 7,
        label: "pink" as never,
      },
    ]);
    expect(back.photos[0]?.decision).toBeNull();
    expect(back.photos[0]?.stars ?? 0).toBe(0);
    expect(back.photos[0]?.label ?? null).toBeNull();
    expect(back.photos[0]?.turn ?? 0).toBe(0);
    expect(back.decided).toBe(0);
  });

  it("saves a photo under its file's own name, size and exact modification time", () => {
    const [photo] = listed(["caf\u0000E9.nef"]);
    expect(photo && savedFileNames(photo)).toEqual(["caf\u0000E9.nef"]);
    expect(photo && sessionFileStates({ ...photo, decision: "keep", turn: 180 })).toEqual([
      {
        fileName: "caf\u0000E9.nef",
        size: 1000,
        modifiedNs: "170000000012345670",
        decision: "keep",
        rotation: 180,
        stars: 0,
        label: null,
      },
    ]);
    expect(
      photo && sessionFileStates({ ...photo, decision: "star", stars: 4, label: "yellow" }),
    ).toMatchObject([{ decision: "star", rotation: 0, stars: 4, label: "yellow" }]);
    // Chosen or dropped files have no path: nothing to save them under.
    const [chosen] = buildPhotos([{ name: "x.jpg", type: "image/jpeg", size: 3 }]);
    expect(chosen && sessionFileStates(chosen)).toEqual([]);
  });
});

describe("texts", () => {
  it.each([
    [resumedText(312, 2400), "Resumed · 312 of 2,400 decided"],
    [resumedText(1234567, 2000000), "Resumed · 1,234,567 of 2,000,000 decided"],
    [startFreshQuestion(312), "Start fresh? 312 decisions will be forgotten."],
    [startFreshQuestion(1), "Start fresh? 1 decision will be forgotten."],
    [startFreshQuestion(2400), "Start fresh? 2,400 decisions will be forgotten."],
    [recentCountText(312, 2400), "312 / 2,400 decided"],
    [recentCountText(3, 6), "3 / 6 decided"],
  ])("%s", (made, expected) => {
    expect(made).toBe(expected);
  });

  it.each([
    ["/home/ana/shoot", 20, "/home/ana/shoot"],
    ["/home/ana/Pictures/2024/wedding/raw", 16, "/home/an…ing/raw"],
    ["/a/b/ccccccccc", 5, "/a…cc"],
  ])("middle-ellipsises %s to %i characters", (path, max, expected) => {
    const cut = middleEllipsis(path, max);
    expect(cut).toBe(expected);
    expect(Array.from(cut).length).toBeLessThanOrEqual(max);
  });
});
