// Texts of the workspace's caption and counters.

import { photoBadge, totalSize } from "../session/pairing";
import { extensionLabel } from "./card";

export function sizeText(bytes: number | undefined): string {
  return bytes === undefined ? "0" : (bytes / 1024 / 1024).toFixed(1);
}

/**
 * "24.3 MB · ARW · 90° · 5 of 120", or "3.1 MB · 5 of 120" for an unturned JPEG; a RAW + JPEG
 * pair gives the size of both files and both extensions ("33.0 MB · NEF+JPG · 5 of 120").
 */
export function captionLine(
  photo: {
    fileSize: number;
    isRaw: boolean;
    file: { name: string };
    companion?: { fileSize: number; file: { name: string } } | null;
  },
  rotation: number,
  index: number,
  count: number,
): string {
  let text = `${sizeText(totalSize(photo))} MB`;
  const badge = photoBadge(photo);
  if (badge !== null) {
    text += ` · ${badge}`;
  } else if (photo.isRaw) {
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
