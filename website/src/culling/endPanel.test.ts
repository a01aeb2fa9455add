import { describe, expect, it } from "vitest";
import { endTitle } from "./Stage";

describe("the end panel's title", () => {
  it.each([
    [0, "All photos reviewed!"],
    [1, "1 photo undecided"],
    [14, "14 photos undecided"],
  ])("with %i undecided: %s", (undecided, title) => expect(endTitle(undecided)).toBe(title));
});
