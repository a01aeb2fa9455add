// Texts and figures of the progress the review screen shows while files are copied, moved to
// the Trash or deleted: "Copying 37 of 412 · 1.2 of 9.8 GB", "Moving 37 of 412 to Trash",
// "Deleting 37 of 412".

import type { OperationProgress } from "../bridge/progress";

/** What the screen knows of a run: the bytes only once the backend has measured the files. */
export interface ProgressFigures {
  done: number;
  total: number;
  bytesDone: number | null;
  bytesTotal: number | null;
}

/** Before the backend's first report: nothing done of `total` files, bytes not yet known. */
export function startingFigures(total: number): ProgressFigures {
  return { done: 0, total, bytesDone: null, bytesTotal: null };
}

export function figuresOf(progress: OperationProgress): ProgressFigures {
  return {
    done: progress.done,
    total: progress.total,
    bytesDone: progress.bytesDone,
    bytesTotal: progress.bytesTotal,
  };
}

/** The file under way, counted from 1 (the last one once all are done). */
function current({ done, total }: ProgressFigures): number {
  return Math.min(done + 1, total);
}

// Decimal units, largest first.
const UNITS: [string, number][] = [
  ["TB", 1e12],
  ["GB", 1e9],
  ["MB", 1e6],
  ["kB", 1e3],
];

/**
 * "1.2 of 9.8 GB": both figures in the unit that shows the total as at least 1.0, with one
 * decimal; the part done is rounded down, so it reads as the total only once it is.
 */
export function byteFigures(done: number, total: number): string {
  const [name, size] = UNITS.find(([, unit]) => Math.round((total * 10) / unit) >= 10) ?? [
    "kB",
    1e3,
  ];
  const doneTenths = Math.floor((Math.min(done, total) * 10) / size);
  const totalTenths = Math.round((total * 10) / size);
  return `${(doneTenths / 10).toFixed(1)} of ${(totalTenths / 10).toFixed(1)} ${name}`;
}

export function copyingText(figures: ProgressFigures): string {
  const files = `Copying ${current(figures)} of ${figures.total}`;
  if (figures.bytesDone === null || figures.bytesTotal === null) return files;
  return `${files} · ${byteFigures(figures.bytesDone, figures.bytesTotal)}`;
}

export function movingText(figures: ProgressFigures): string {
  return `Moving ${current(figures)} of ${figures.total} to Trash`;
}

export function deletingText(figures: ProgressFigures): string {
  return `Deleting ${current(figures)} of ${figures.total}`;
}

/** How much of the bar is filled, 0 to 1: by bytes when they are known, else by files. */
export function progressFraction(figures: ProgressFigures): number {
  const { done, total, bytesDone, bytesTotal } = figures;
  if (bytesDone !== null && bytesTotal !== null && bytesTotal > 0) {
    return Math.min(bytesDone / bytesTotal, 1);
  }
  return total > 0 ? Math.min(done / total, 1) : 0;
}
