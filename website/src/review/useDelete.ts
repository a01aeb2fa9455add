// The review screen's delete step: the rejected files moved to the Trash or deleted for good,
// with the backend's progress and a "Cancel". The files are gone whether or not the screen is
// still there to show the outcome, so the positions removed are told in any case.

import { useReducer, useRef, type Dispatch } from "react";
import { useLatestAnswer } from "../bridge/latest";
import {
  cancelOperation,
  invokeWithProgress,
  operationName,
  type OperationProgress as Progress,
} from "../bridge/progress";
import type { Removal } from "../session/types";
import { deleteStep, startingDelete, type DeleteEvent, type DeleteFlow } from "./deleteFlow";
import { figuresOf } from "./progressText";
import {
  deletionPaths,
  deletionPositions,
  removedPositions,
  type ReviewPhoto,
} from "./reviewLogic";

export interface Deletion {
  flow: DeleteFlow;
  step: Dispatch<DeleteEvent>;
  /** Sends the rejected files of the folder the text names to the mode chosen. */
  run(): void;
  /** Asks the run under way to stop, once. */
  cancel(): void;
}

export function useDelete(
  photos: readonly ReviewPhoto[],
  rejected: readonly ReviewPhoto[],
  folderText: string,
  onRemoved?: (positions: number[], how: Removal) => void,
): Deletion {
  const [flow, step] = useReducer(deleteStep, startingDelete);
  const answers = useLatestAnswer();
  // The name of the run under way, for its "Cancel".
  const operation = useRef<string | null>(null);

  function cancel() {
    if (flow.phase !== "running" || flow.stopping || operation.current === null) return;
    step({ type: "stop" });
    void cancelOperation(operation.current);
  }

  function run() {
    const files = deletionPaths(rejected, folderText);
    if (files === null) return;
    const mode = flow.mode;
    step({ type: "run", files: files.length });
    const name = operationName(mode);
    operation.current = name;
    const turn = answers.start();
    const onProgress = (report: Progress) => {
      if (turn.isLatest()) step({ type: "progress", progress: figuresOf(report) });
    };
    const outcome =
      mode === "trash"
        ? invokeWithProgress("trash_files", { files }, name, onProgress)
        : invokeWithProgress("delete_permanent", { files, confirm: true }, name, onProgress);
    const positions = deletionPositions(rejected, photos);
    const how = mode === "trash" ? "trash" : "deleted";
    outcome.then(
      (result) => onRemoved?.(removedPositions(files, positions, result), how),
      () => undefined,
    );
    turn.deliver(
      outcome,
      (result) => step({ type: "finished", result }),
      (error) => step({ type: "failed", error }),
    );
  }

  return { flow, step, run, cancel };
}
