// The review screen's delete step as a reducer: choose a mode, ask, confirm, run, and show
// the outcome (or the failure, back at the start).

import type { TrashResult } from "../bridge/commands";
import { DELETE_FAILED, rejectionText } from "./reviewLogic";

export type DeleteMode = "trash" | "permanent";

export interface DeleteFlow {
  /** The mode the user has selected. */
  mode: DeleteMode;
  phase: "idle" | "confirming" | "running" | "done";
  /** The mode of the run under way or done, which the selection no longer changes. */
  runningMode: DeleteMode;
  result: TrashResult | null;
  error: string | null;
}

export type DeleteEvent =
  | { type: "choose"; mode: DeleteMode }
  | { type: "ask" }
  | { type: "cancel" }
  | { type: "run" }
  | { type: "finished"; result: TrashResult }
  | { type: "failed"; error?: unknown };

export const startingDelete: DeleteFlow = {
  mode: "trash",
  phase: "idle",
  runningMode: "trash",
  result: null,
  error: null,
};

export function deleteStep(flow: DeleteFlow, event: DeleteEvent): DeleteFlow {
  switch (event.type) {
    case "choose":
      return { ...flow, mode: event.mode };
    case "ask":
      return flow.phase === "idle" ? { ...flow, phase: "confirming" } : flow;
    case "cancel":
      return flow.phase === "confirming" ? { ...flow, phase: "idle" } : flow;
    case "run":
      return flow.phase === "confirming"
        ? { ...flow, phase: "running", runningMode: flow.mode, error: null }
        : flow;
    case "finished":
      return flow.phase === "running" ? { ...flow, phase: "done", result: event.result } : flow;
    case "failed":
      return flow.phase === "running"
        ? { ...flow, phase: "idle", error: rejectionText(event.error, DELETE_FAILED) }
        : flow;
  }
}
