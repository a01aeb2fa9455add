import { describe, expect, it } from "vitest";
import { captureOrder, modifiedMs, OrderCache, sortTime } from "./order";

interface O {
  captureMs?: number | null;
  file: { name: string; modifiedNs?: string };
}

const photo = (name: string, captureMs: number | null | undefined, modifiedNs?: string): O => ({
  captureMs,
  file: { name, modifiedNs },
});
const names = (photos: O[], order: readonly number[]) => order.map((i) => photos[i]!.file.name);

describe("modifiedMs", () => {
  it.each<[string | undefined, number | null]>([
    ["1700000000123456789", 1700000000123.4568],
    ["0", 0],
    ["999999", 0.999999],
    [undefined, null],
    ["", null],
    ["12abc", null],
  ])("%s", (ns, expected) => {
    const ms = modifiedMs(ns);
    if (expected === null) expect(ms).toBeNull();
    else expect(ms).toBeCloseTo(expected, 3);
  });
});

describe("sortTime", () => {
  it("takes the capture time, else the modification time, else none", () => {
    expect(sortTime(photo("a", 5000, "9000000000"))).toBe(5000);
    expect(sortTime(photo("a", null, "9000000000"))).toBe(9000);
    expect(sortTime(photo("a", undefined, "9000000000"))).toBe(9000);
    expect(sortTime(photo("a", Number.NaN, "9000000000"))).toBe(9000);
    expect(sortTime(photo("a", null))).toBeNull();
  });
});

describe("captureOrder", () => {
  it.each<[string, O[], string[]]>([
    [
      "by capture time, not by name",
      [photo("a", 3000), photo("b", 1000), photo("c", 2000)],
      ["b", "c", "a"],
    ],
    [
      "two bodies of one event interleave",
      [
        photo("CAM1_001", 1000),
        photo("CAM1_002", 3000),
        photo("CAM2_001", 2000),
        photo("CAM2_002", 4000),
      ],
      ["CAM1_001", "CAM2_001", "CAM1_002", "CAM2_002"],
    ],
    [
      "a photo without a capture time by its modification time among the others",
      [photo("a", 1000), photo("b", null, "2500000000"), photo("c", 3000)],
      ["a", "b", "c"],
    ],
    [
      "equal times by name",
      [photo("c", 1000), photo("a", 1000), photo("b", null, "1000000000")],
      ["a", "b", "c"],
    ],
    ["sub-second times apart", [photo("a", 1000.5), photo("b", 1000.25)], ["b", "a"]],
    [
      "photos without any time last, by name",
      [photo("z", null), photo("y", 9000), photo("x", null)],
      ["y", "x", "z"],
    ],
  ])("%s", (_, photos, expected) => {
    expect(names(photos, captureOrder(photos))).toEqual(expected);
  });

  it("is total: the same name and time keep their positions' order", () => {
    const photos = [photo("IMG_1.JPG", 1000), photo("IMG_1.JPG", 1000), photo("IMG_0.JPG", 1000)];
    expect(captureOrder(photos)).toEqual([2, 0, 1]);
  });

  it("is the same whatever order the photos come in", () => {
    const photos = [
      photo("d", null, "4000000000"),
      photo("a", 2000),
      photo("c", 2000),
      photo("b", null),
      photo("e", 1000),
    ];
    const reversed = [...photos].reverse();
    expect(names(photos, captureOrder(photos))).toEqual(names(reversed, captureOrder(reversed)));
    expect(names(photos, captureOrder(photos))).toEqual(["e", "a", "c", "d", "b"]);
  });
});

describe("OrderCache", () => {
  const shoot = [photo("a", 3000), photo("b", 1000), photo("c", 2000)];

  it("gives the name order as it stands, and the capture order when chosen", () => {
    const cache = new OrderCache();
    expect(cache.get(shoot, "name")).toEqual([0, 1, 2]);
    expect(cache.get(shoot, "capture")).toEqual([1, 2, 0]);
    expect(cache.get(shoot, "name")).toEqual([0, 1, 2]);
  });

  it("sorts again only when a time changes, not when the photos change otherwise", () => {
    const cache = new OrderCache();
    const first = cache.get(shoot, "capture");
    const decided = shoot.map((p) => ({ ...p, decision: "keep" }));
    expect(cache.get(decided, "capture")).toBe(first);
    const arrived = shoot.map((p, i) => (i === 0 ? { ...p, captureMs: 500 } : p));
    expect(cache.get(arrived, "capture")).toEqual([0, 1, 2]);
  });
});
