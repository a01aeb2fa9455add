import { describe, expect, it } from "vitest";
import { captionLine, progressPercent, sizeText } from "./format";

describe("caption and counters", () => {
  it("writes size, RAW label, turn and position", () => {
    const raw = { fileSize: 24.3 * 1024 * 1024, isRaw: true, file: { name: "a.arw" } };
    expect(captionLine(raw, 90, 4, 120)).toBe("24.3 MB · ARW · 90° · 5 of 120");
    const jpg = { fileSize: 3.1 * 1024 * 1024, isRaw: false, file: { name: "b.jpg" } };
    expect(captionLine(jpg, 0, 4, 120)).toBe("3.1 MB · 5 of 120");
    const pair = {
      ...raw,
      file: { name: "a.NEF" },
      companion: { fileSize: 8.7 * 1024 * 1024, file: { name: "a.jpg" } },
    };
    expect(captionLine(pair, 0, 0, 3)).toBe("33.0 MB · NEF+JPG · 1 of 3");
    expect(sizeText(24 * 1024 * 1024)).toBe("24.0 MB");
    expect(sizeText(38 * 1024)).toBe("38 KB");
    expect(sizeText(1024 * 1024 - 1)).toBe("1.0 MB");
    expect(sizeText(undefined)).toBe("0 KB");
    expect(progressPercent(0, 0)).toBe(0);
    expect(progressPercent(1, 1)).toBe(100);
  });
});
