import { describe, expect, it } from "vitest";
import {
  byteFigures,
  copyingText,
  deletingText,
  movingText,
  progressFraction,
  startingFigures,
  type ProgressFigures,
} from "./progressText";

const figures = (
  done: number,
  total: number,
  bytesDone: number | null = null,
  bytesTotal: number | null = null,
): ProgressFigures => ({ done, total, bytesDone, bytesTotal });

describe("progress texts", () => {
  it.each([
    [figures(36, 412, 1.2e9, 9.8e9), "Copying 37 of 412 · 1.2 of 9.8 GB"],
    [figures(0, 412, 0, 9.8e9), "Copying 1 of 412 · 0.0 of 9.8 GB"],
    [figures(412, 412, 9.8e9, 9.8e9), "Copying 412 of 412 · 9.8 of 9.8 GB"],
    [startingFigures(200), "Copying 1 of 200"],
    [figures(0, 0, 0, 0), "Copying 0 of 0 · 0.0 of 0.0 kB"],
  ])("copying %j reads %s", (value, text) => {
    expect(copyingText(value)).toBe(text);
  });

  it("counts the file under way from 1 for the Trash and the permanent delete", () => {
    expect(movingText(figures(36, 412))).toBe("Moving 37 of 412 to Trash");
    expect(movingText(figures(412, 412))).toBe("Moving 412 of 412 to Trash");
    expect(deletingText(figures(36, 412))).toBe("Deleting 37 of 412");
    expect(deletingText(startingFigures(2000))).toBe("Deleting 1 of 2000");
  });

  it.each([
    // decimal units, chosen by the total
    [1_234_567_890, 9_812_345_678, "1.2 of 9.8 GB"],
    [5_000_000 * 37, 5_000_000 * 200, "0.1 of 1.0 GB"],
    [5 * 1024 * 1024 * 37, 5 * 1024 * 1024 * 200, "0.1 of 1.0 GB"],
    [12_340_000, 120_000_000, "12.3 of 120.0 MB"],
    [250, 500, "0.2 of 0.5 kB"],
    [2.5e12, 3.1e12, "2.5 of 3.1 TB"],
    // the part done never reads as complete before it is
    [9_799_999_999, 9_800_000_000, "9.7 of 9.8 GB"],
    [9_800_000_000, 9_800_000_000, "9.8 of 9.8 GB"],
    // a total that rounds to 1000 of a unit is shown in the next one
    [0, 999_960_000, "0.0 of 1.0 GB"],
    [0, 949_940_000, "0.0 of 949.9 MB"],
    // a file that grew while copied never shows more than the total
    [1.3e9, 1.2e9, "1.2 of 1.2 GB"],
  ])("%d of %d bytes read %s", (done, total, text) => {
    expect(byteFigures(done, total)).toBe(text);
  });

  it("fills the bar by bytes when they are known, else by files", () => {
    expect(progressFraction(figures(1, 4, 750, 1000))).toBe(0.75);
    expect(progressFraction(figures(1, 4))).toBe(0.25);
    expect(progressFraction(figures(1, 4, 0, 0))).toBe(0.25);
    expect(progressFraction(figures(0, 0))).toBe(0);
    expect(progressFraction(figures(5, 4, 1200, 1000))).toBe(1);
  });
});
