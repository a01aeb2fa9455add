// The workspace's keyboard map: a key-down to the name of the action it runs.

export type WorkspaceAction =
  "keep" | "delete" | "star" | "rotateRight" | "rotateLeft" | "next" | "previous" | "undo";

export type KeyOutcome = WorkspaceAction | "resetZoom" | null;

export interface KeyLike {
  key: string;
  metaKey: boolean;
}

const keyMap: Record<string, WorkspaceAction> = {
  ArrowLeft: "previous",
  ArrowRight: "next",
  ArrowUp: "keep",
  ArrowDown: "delete",
  f: "star",
  F: "star",
  " ": "rotateRight",
  "]": "rotateRight",
  "[": "rotateLeft",
  z: "undo",
  Z: "undo",
};

export function keyOutcome(event: KeyLike, zoomed: boolean): KeyOutcome {
  if (zoomed) {
    return event.key === "Escape" ? "resetZoom" : null;
  }
  const action = keyMap[event.key] ?? null;
  if (action === "undo" && event.metaKey) {
    return null;
  }
  return action;
}
