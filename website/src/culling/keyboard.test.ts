import { describe, expect, it } from "vitest";
import { keyOutcome } from "./keyboard";
import { captionLine, progressPercent, sizeText } from "./format";

describe("keyboard map", () => {
  it.each([
    ["ArrowLeft", false, "previous"],
    ["ArrowRight", false, "next"],
    ["ArrowUp", false, "keep"],
    ["ArrowDown", false, "delete"],
    ["f", false, "star"],
    ["F", false, "star"],
    [" ", false, "rotateRight"],
    ["]", false, "rotateRight"],
    ["[", false, "rotateLeft"],
    ["z", false, "undo"],
    ["Z", false, "undo"],
    ["z", true, null],
    ["ArrowRight", true, "next"],
    ["Escape", false, null],
    ["q", false, null],
  ])("%s (command %s) at zoom 1 runs %s", (key, metaKey, outcome) => {
    expect(keyOutcome({ key, metaKey }, false)).toBe(outcome);
  });

  it("while zoomed only Escape does something", () => {
    expect(keyOutcome({ key: "Escape", metaKey: false }, true)).toBe("resetZoom");
    expect(keyOutcome({ key: "ArrowUp", metaKey: false }, true)).toBeNull();
  });
});

describe("caption and counters", () => {
  it("writes size, RAW label, turn and position", () => {
    const raw = { fileSize: 24.3 * 1024 * 1024, isRaw: true, file: { name: "a.arw" } };
    expect(captionLine(raw, 90, 4, 120)).toBe("24.3 MB · ARW · 90° · 5 of 120");
    const jpg = { fileSize: 3.1 * 1024 * 1024, isRaw: false, file: { name: "b.jpg" } };
    expect(captionLine(jpg, 0, 4, 120)).toBe("3.1 MB · 5 of 120");
    expect(sizeText(24 * 1024 * 1024)).toBe("24.0");
    expect(sizeText(undefined)).toBe("0");
    expect(progressPercent(0, 0)).toBe(0);
    expect(progressPercent(1, 1)).toBe(100);
  });
});
