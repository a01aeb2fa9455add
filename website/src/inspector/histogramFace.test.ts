import { describe, expect, it } from "vitest";
import { histogramFace, type MeasureOutcome } from "./histogramFace";

const idle = { url: null, loading: false, error: null };
const loaded = { url: "blob:1", loading: false, error: null };

describe("histogramFace", () => {
  const cases: [
    string,
    Parameters<typeof histogramFace>[0],
    boolean,
    MeasureOutcome | null,
    ReturnType<typeof histogramFace>["kind"],
  ][] = [
    ["no current photo (finished)", null, false, null, "none"],
    ["a photo not yet prefetched, its load about to start", idle, false, null, "spinner"],
    ["a photo whose preview is loading", { ...idle, loading: true }, false, null, "spinner"],
    ["a loaded preview not yet measured", loaded, false, null, "spinner"],
    [
      "a loaded preview while the previous photo's measurement was the last",
      loaded,
      false,
      { url: "blob:0", ok: false },
      "spinner",
    ],
    ["a measured preview", loaded, true, { url: "blob:1", ok: true }, "figures"],
    ["a preview whose pixels cannot be read", loaded, false, { url: "blob:1", ok: false }, "none"],
    ["a photo whose preview failed", { ...idle, error: "RAW decode failed" }, false, null, "none"],
    ["a photo moved to the Trash", { ...idle, removed: "trash" }, true, null, "removed"],
  ];
  it.each(cases)("%s", (_case, photo, hasFigures, outcome, kind) => {
    const url = photo?.url ?? null;
    expect(histogramFace(photo, url, hasFigures, outcome).kind).toBe(kind);
  });
});
