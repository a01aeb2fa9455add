// Texts of the workspace's caption and counters.

import { photoBadge, totalSize } from "../session/pairing";
import { extensionLabel } from "./card";

const mebibyte = 1024 * 1024;

/** "24.3 MB" with one decimal; under one mebibyte in whole kibibytes, "38 KB". */
export function sizeText(bytes: number | undefined): string {
  const value = bytes ?? 0;
  if (Math.round(value / 1024) < 1024) return `${Math.max(0, Math.round(value / 1024))} KB`;
  return `${(value / mebibyte).toFixed(1)} MB`;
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
  let text = sizeText(totalSize(photo));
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
