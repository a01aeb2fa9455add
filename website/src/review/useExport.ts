// One export of the review screen (the favourites or the keeps): copying a group's files into a
// sub-folder beside them, with the backend's progress, a "Cancel", and the outcome. An answer
// that comes after the screen closed, or after a newer run of the same export, is dropped.

import { useState } from "react";
import { useLatestAnswer } from "../bridge/latest";
import {
  cancelOperation,
  invokeWithProgress,
  operationName,
  type OperationProgress as Progress,
} from "../bridge/progress";
import { figuresOf, startingFigures } from "./progressText";
import {
  copiedPhotos,
  EXPORT_FAILED,
  exportSources,
  exportSummary,
  exportTarget,
  NO_FOLDER_ERROR,
  rejectionText,
  type ExportState,
  type ReviewPhoto,
} from "./reviewLogic";

export interface Export {
  state: ExportState;
  /** Copies the group's files into `folderName` in the folder the text names. */
  run(group: readonly ReviewPhoto[], folderText: string): void;
  /** Asks the run under way to stop, once. */
  cancel(): void;
}

export function useExport(folderName: "Favourites" | "Keeps"): Export {
  const [state, setState] = useState<ExportState>({ state: "idle" });
  const answers = useLatestAnswer();

  function run(group: readonly ReviewPhoto[], folderText: string) {
    const target = exportTarget(group, folderText);
    if (group.length === 0 || !target) {
      setState({ state: "error", error: NO_FOLDER_ERROR });
      return;
    }
    const sourcePaths = exportSources(group, target);
    const operation = operationName("export");
    const progress = startingFigures(sourcePaths.length);
    setState({ state: "running", operation, progress, cancelling: false });
    const turn = answers.start();
    const onProgress = (report: Progress) => {
      if (!turn.isLatest()) return;
      setState((s) =>
        s.state === "running" && s.operation === operation
          ? { ...s, progress: figuresOf(report) }
          : s,
      );
    };
    const outcome = invokeWithProgress(
      "export_to_folder",
      { sourcePaths, targetFolder: target, folderName },
      operation,
      onProgress,
    )
      .then((answer): ExportState =>
        answer.error
          ? { state: "error", error: answer.error }
          : {
              state: "done",
              result: {
                ...exportSummary(answer, target, sourcePaths.length),
                photos: copiedPhotos(group, sourcePaths, answer),
              },
            },
      )
      .catch((error: unknown): ExportState => ({
        state: "error",
        error: rejectionText(error, EXPORT_FAILED),
      }));
    turn.deliver(outcome, setState);
  }

  function cancel() {
    if (state.state !== "running" || state.cancelling) return;
    setState({ ...state, cancelling: true });
    void cancelOperation(state.operation);
  }

  return { state, run, cancel };
}
