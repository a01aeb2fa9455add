import { describe, expect, it } from "vitest";
import { counted, type CountUnit } from "./wording";

describe("counted", () => {
  it.each<[number, CountUnit, string]>([
    [0, "file", "0 files"],
    [1, "file", "1 file"],
    [15, "file", "15 files"],
    [1, "photo", "1 photo"],
    [2400, "photo", "2,400 photos"],
    [1, "favourite", "1 favourite"],
    [8, "favourite", "8 favourites"],
    [1, "keep", "1 keep"],
    [3, "keep", "3 keeps"],
    [1, "decision", "1 decision"],
    [312, "decision", "312 decisions"],
  ])("%i %s reads %s", (count, unit, text) => {
    expect(counted(count, unit)).toBe(text);
  });
});
