// The review screen's delete step: the folder of the rejected files, the choice of the Trash or
// a permanent delete, the confirmation, the progress and the outcome.

import type { TrashResult } from "../bridge/commands";
import { openQuietly } from "../bridge/invoke";
import { FilledFolderIcon } from "../culling/icons";
import { platformText } from "../platform/wording";
import type { DeleteFlow, DeleteMode } from "./deleteFlow";
import { FolderPathField } from "./FolderPathField";
import { OperationProgress } from "./OperationProgress";
import { deletingText, movingText, startingFigures } from "./progressText";
import {
  cancelledText,
  deleteButtonText,
  deleteDoneText,
  deleteQuestion,
  failureLines,
  fileCount,
  type ReviewPhoto,
} from "./reviewLogic";
import type { Deletion } from "./useDelete";

const DELETE_MODES: { mode: DeleteMode; title: string; sub: string }[] = [
  { mode: "trash", title: "🗑️ Move to Trash", sub: "Recoverable" },
  { mode: "permanent", title: "⚠️ Delete permanently", sub: "Cannot be undone" },
];

export interface DeleteSectionProps {
  deletion: Deletion;
  rejected: readonly ReviewPhoto[];
  /** The folder the screen was opened for, shown confirmed while the field still names it. */
  folderPath: string | null;
  folderText: string;
  onFolderText: (text: string) => void;
}

/** The delete step; nothing while there is no rejected file and no run to show. */
export function DeleteSection({
  deletion,
  rejected,
  folderPath,
  folderText,
  onFolderText,
}: DeleteSectionProps) {
  const { flow, step } = deletion;
  const { mode, phase, runningMode } = flow;
  // The step counts files: a RAW + JPEG pair is two.
  const n = fileCount(rejected);
  // Once a run has started its files leave the groups (they are gone): the step stays on
  // screen with its progress and outcome, for the files it was sent.
  const count = phase === "running" || phase === "done" ? flow.sent : n;
  if (count === 0) return null;
  const hasFolder = folderText.trim() !== "";
  const confirmedRow = folderPath !== null && folderText === folderPath;
  return (
    <section className="review-delete" data-testid="delete-section" data-phase={phase}>
      <h3 className="review-delete-heading">
        🗑️ Delete {count} rejected {count === 1 ? "file" : "files"}
      </h3>
      <p className="review-delete-note">Permanently remove rejected files from your folder.</p>

      {phase !== "done" && (
        <>
          <div className="review-folder-area">
            {confirmedRow ? (
              <div className="review-confirmed" data-testid="confirmed-folder">
                <FilledFolderIcon size={16} className="review-confirmed-icon" />
                <span className="review-confirmed-text">{folderText}</span>
                <button type="button" className="review-change" onClick={() => onFolderText("")}>
                  change
                </button>
              </div>
            ) : (
              <>
                <div className="review-folder-label">Folder containing these files</div>
                <FolderPathField value={folderText} onChange={onFolderText} />
              </>
            )}
          </div>

          <div className="review-modes">
            {DELETE_MODES.map(({ mode: choice, title, sub }) => (
              <button
                key={choice}
                type="button"
                className={`review-mode review-mode-${choice}${mode === choice ? " is-selected" : ""}`}
                aria-pressed={mode === choice}
                onClick={() => step({ type: "choose", mode: choice })}
                data-testid={`mode-${choice}`}
              >
                <span>{title}</span>
                <span className="review-mode-sub">{sub}</span>
              </button>
            ))}
          </div>

          {flow.error !== null && phase !== "running" && (
            <div className="review-box-error review-delete-error" data-testid="delete-error">
              ❌ {flow.error}
            </div>
          )}

          {phase === "idle" && (
            <button
              type="button"
              className={`review-start review-start-${mode}`}
              disabled={!hasFolder}
              onClick={() => step({ type: "ask" })}
              data-testid="delete-start"
            >
              {deleteButtonText(mode, n)}
            </button>
          )}

          {phase === "confirming" && (
            <div className="review-confirm" data-testid="delete-confirm">
              <p className="review-confirm-question">{deleteQuestion(mode, n)}</p>
              <p className="review-confirm-from">
                From: <span>{folderText}</span>
              </p>
              <div className="review-confirm-buttons">
                <button
                  type="button"
                  className="review-confirm-yes"
                  onClick={deletion.run}
                  data-testid="delete-yes"
                >
                  Yes, {mode === "trash" ? "move to Trash" : "delete permanently"}
                </button>
                <button
                  type="button"
                  className="review-confirm-cancel"
                  onClick={() => step({ type: "cancel" })}
                >
                  Cancel
                </button>
              </div>
            </div>
          )}

          {phase === "running" && (
            <OperationProgress
              figures={flow.progress ?? startingFigures(flow.sent)}
              text={runningText(runningMode, flow.progress)}
              cancelling={flow.stopping}
              onCancel={deletion.cancel}
              testId="delete-progress"
              textTestId="delete-running"
              spinner
            />
          )}
        </>
      )}

      {phase === "done" && flow.result !== null && (
        <DeleteResultBox result={flow.result} mode={runningMode} sent={flow.sent} />
      )}

      {hasFolder && (
        <button
          type="button"
          className="review-open-folder"
          onClick={() => openQuietly({ path: folderText.trim() })}
          data-testid="open-folder"
        >
          {platformText("Open folder in Finder →")}
        </button>
      )}
    </section>
  );
}

/** "Moving 37 of 412 to Trash" once the backend has reported, the plain running text before. */
function runningText(mode: DeleteMode, progress: DeleteFlow["progress"]): string {
  if (progress === null) return mode === "trash" ? "Moving to Trash…" : "Deleting permanently…";
  return mode === "trash" ? movingText(progress) : deletingText(progress);
}

interface DeleteResultProps {
  result: TrashResult;
  mode: DeleteMode;
  /** How many files the run was given. */
  sent: number;
}

function DeleteResultBox({ result, mode, sent }: DeleteResultProps) {
  const notDone = result.cancelled ? Math.max(sent - result.results.length, 0) : 0;
  const cancelled = notDone > 0 && (
    <div className="review-result-cancelled" data-testid="delete-cancelled">
      {cancelledText(notDone, mode === "trash" ? "moved" : "deleted")}
    </div>
  );
  if (result.failed === 0) {
    return (
      <div className="review-result review-result-ok" data-testid="delete-result">
        {deleteDoneText(mode, result.succeeded)}
        {cancelled}
      </div>
    );
  }
  return (
    <div className="review-result review-result-failed" data-testid="delete-result">
      <div>
        ⚠️ {result.succeeded} succeeded · {result.failed} failed
      </div>
      {cancelled}
      <ul className="review-result-list">
        {failureLines(result).map((line, i) => (
          <li key={i}>{line}</li>
        ))}
      </ul>
    </div>
  );
}
