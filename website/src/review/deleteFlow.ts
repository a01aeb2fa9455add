// The review screen's delete step as a reducer: choose a mode, ask, confirm, run, and show
// the outcome (or the failure, back at the start).

import type { TrashResult } from "../bridge/commands";
import type { ProgressFigures } from "./progressText";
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
  /** How many files the run was given. */
  sent: number;
  /** The backend's latest report on the run; null until its first. */
  progress: ProgressFigures | null;
  /** "Cancel" was pressed during the run. */
  stopping: boolean;
}

export type DeleteEvent =
  | { type: "choose"; mode: DeleteMode }
  | { type: "ask" }
  | { type: "cancel" }
  | { type: "run"; files?: number }
  | { type: "progress"; progress: ProgressFigures }
  | { type: "stop" }
  | { type: "finished"; result: TrashResult }
  | { type: "failed"; error?: unknown };

export const startingDelete: DeleteFlow = {
  mode: "trash",
  phase: "idle",
  runningMode: "trash",
  result: null,
  error: null,
  sent: 0,
  progress: null,
  stopping: false,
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
        ? {
            ...flow,
            phase: "running",
            runningMode: flow.mode,
            error: null,
            sent: event.files ?? 0,
            progress: null,
            stopping: false,
          }
        : flow;
    case "progress":
      return flow.phase === "running" ? { ...flow, progress: event.progress } : flow;
    case "stop":
      return flow.phase === "running" ? { ...flow, stopping: true } : flow;
    case "finished":
      return flow.phase === "running" ? { ...flow, phase: "done", result: event.result } : flow;
    case "failed":
      return flow.phase === "running"
        ? { ...flow, phase: "idle", error: rejectionText(event.error, DELETE_FAILED) }
        : flow;
  }
}
