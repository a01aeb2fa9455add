// Which folder name a drop on the folder path field searches for.

import type { ResolveResult } from "../bridge/commands";

export interface DroppedItem {
  kind: "folder" | "file" | "other";
  name: string;
  /** Path of the item within the dropped set, e.g. "/Shoot/a.ARW"; may be empty. */
  fullPath: string;
  /** Path relative to a chosen folder ("Shoot/a.ARW"), for files that carry one. */
  relativePath: string;
}

function components(path: string): string[] {
  return path.split("/").filter((c) => c !== "");
}

/** The folder name to search for, or null when the drop names no folder. */
export function folderNameOfDrop(items: readonly DroppedItem[]): string | null {
  for (const item of items) {
    if (item.kind === "folder" && item.name !== "") return item.name;
    if (item.kind === "file") {
      const parts = components(item.fullPath);
      const holder = parts.length >= 2 ? parts[parts.length - 2] : undefined;
      if (holder) return holder;
    }
  }
  const firstFile = items.find((i) => i.kind === "file");
  const parts = components(firstFile?.relativePath ?? "");
  return parts.length > 1 ? (parts[0] ?? null) : null;
}

/** The path a search answer gives the field, or null when nothing was found. */
export function resolvedPath(answer: ResolveResult | null | undefined): string | null {
  if (!answer) return null;
  if (answer.resolved && answer.path) return answer.path;
  const first = answer.candidates?.[0];
  return first ? first : null;
}
