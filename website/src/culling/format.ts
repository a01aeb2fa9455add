// Texts of the workspace's caption and counters.

import { extensionLabel } from "./card";

export function sizeText(bytes: number | undefined): string {
  return bytes === undefined ? "0" : (bytes / 1024 / 1024).toFixed(1);
}

/** "24.3 MB · ARW · 90° · 5 of 120", or "3.1 MB · 5 of 120" for an unturned JPEG. */
export function captionLine(
  photo: { fileSize: number; isRaw: boolean; file: { name: string } },
  rotation: number,
  index: number,
  count: number,
): string {
  let text = `${sizeText(photo.fileSize)} MB`;
  if (photo.isRaw) {
    text += ` · ${extensionLabel(photo.file.name)}`;
  }
  text += " · ";
  if (rotation > 0) {
    text += `${rotation}° · `;
  }
  return `${text}${index + 1} of ${count}`;
}

export function progressPercent(index: number, count: number): number {
  return count > 0 ? (index / count) * 100 : 0;
}
