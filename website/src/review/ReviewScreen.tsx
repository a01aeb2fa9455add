// Review and apply screen: counts, lists, the two exports and the delete step.

import { useReducer, useRef, useState, type Dispatch, type SetStateAction } from "react";
import type { TrashResult } from "../bridge/commands";
import { openQuietly } from "../bridge/invoke";
import { useLatestAnswer, type Turns } from "../bridge/latest";
import {
  cancelOperation,
  invokeWithProgress,
  operationName,
  type OperationProgress as Progress,
} from "../bridge/progress";
import { useEscape } from "../platform/escape";
import { platformText } from "../platform/wording";
import { namesOf, totalSize } from "../session/pairing";
import { countDecisions, presentCount } from "../session/photos";
import type { Removal } from "../session/types";
import "../styles/review.css";
import { deleteStep, startingDelete, type DeleteFlow, type DeleteMode } from "./deleteFlow";
import { FolderPathField } from "./FolderPathField";
import { FilledFolderIcon } from "../culling/icons";
import { OperationProgress } from "./OperationProgress";
import { copyingText, deletingText, figuresOf, movingText, startingFigures } from "./progressText";
import {
  cancelledText,
  copiedPhotos,
  copiedText,
  deleteButtonText,
  deleteDoneText,
  deleteQuestion,
  deletionPaths,
  deletionPositions,
  exportButtonCount,
  exportSources,
  exportSummary,
  exportTarget,
  failureLines,
  fileCount,
  formatMegabytes,
  groupPhotos,
  namesText,
  removedPositions,
  NO_FOLDER_ERROR,
  EXPORT_FAILED,
  rejectionText,
  reviewTitle,
  summaryLine,
  type ExportState,
  type ReviewPhoto,
} from "./reviewLogic";

export interface ReviewScreenProps {
  photos: readonly ReviewPhoto[];
  folderPath: string | null;
  onClose: () => void;
  onReset: () => void;
  /**
   * Told the positions (in `photos`) of the photos whose files the delete step moved to the
   * Trash or deleted, also when the screen has closed meanwhile.
   */
  onRemoved?: (positions: number[], how: Removal) => void;
}

type GroupKind = "star" | "keep" | "del";

const DELETE_MODES: { mode: DeleteMode; title: string; sub: string }[] = [
  { mode: "trash", title: "🗑️ Move to Trash", sub: "Recoverable" },
  { mode: "permanent", title: "⚠️ Delete permanently", sub: "Cannot be undone" },
];

const LIST_TITLES: Record<GroupKind, string> = {
  star: "⭐ Starred",
  keep: "✅ Keep",
  del: "🗑️ Marked for deletion",
};

/** Puts text on the clipboard; a failure is ignored. */
async function writeClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // The web view may refuse the asynchronous clipboard; fall back to a selection copy.
  }
  try {
    const area = document.createElement("textarea");
    area.value = text;
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    document.execCommand("copy");
    area.remove();
  } catch {
    // Nothing to show: copying is a convenience.
  }
}

function FileList({ kind, group }: { kind: GroupKind; group: readonly ReviewPhoto[] }) {
  return (
    <section className={`review-list review-c-${kind}`} data-testid={`review-list-${kind}`}>
      <div className="review-list-header">
        <span className="review-list-title">
          {LIST_TITLES[kind]} ({group.length})
        </span>
        <button
          type="button"
          className="review-copy"
          onClick={() => void writeClipboard(namesText(group))}
        >
          copy
        </button>
      </div>
      <ul className="review-list-box">
        {group.map((p, i) => (
          <li key={`${i}-${p.file.name}`} className="review-list-row">
            <span className="review-list-name">
              {namesOf(p).join(" + ")}
              {p.sidecarNotice && (
                <span
                  className="review-list-notice"
                  title={p.sidecarNotice}
                  data-testid="sidecar-notice"
                >
                  {p.sidecarNotice}
                </span>
              )}
            </span>
            <span className="review-list-size">{formatMegabytes(totalSize(p))}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

interface ExportButtonProps {
  kind: "star" | "keep";
  count: number;
  running: boolean;
  onClick: () => void;
}

function ExportButton({ kind, count, running, onClick }: ExportButtonProps) {
  const star = kind === "star";
  return (
    <button
      type="button"
      className={`review-export review-export-${kind}`}
      disabled={count === 0 || running}
      onClick={onClick}
      data-testid={star ? "export-favs" : "export-keeps"}
    >
      {running ? (
        <span className={`spinner review-spinner-${kind}`} style={{ width: 16, height: 16 }} />
      ) : (
        <span className="review-export-icon">{star ? "⭐" : "✅"}</span>
      )}
      <span className="review-export-label">{star ? "Export Favs" : "Export Keeps"}</span>
      <span className="review-export-count">
        {exportButtonCount(count, star ? "Favourites" : "Keeps")}
      </span>
    </button>
  );
}

interface ExportOutcomeProps {
  kind: "star" | "keep";
  state: ExportState;
  onCancel: () => void;
}

function ExportOutcome({ kind, state, onCancel }: ExportOutcomeProps) {
  const label = kind === "star" ? "Favourites" : "Keeps";
  if (state.state === "running") {
    return (
      <OperationProgress
        figures={state.progress}
        text={copyingText(state.progress)}
        cancelling={state.cancelling}
        onCancel={onCancel}
        testId={`export-progress-${kind}`}
        textTestId={`export-progress-text-${kind}`}
      />
    );
  }
  if (state.state === "error") {
    return (
      <div className="review-box-error review-export-error" data-testid={`export-error-${kind}`}>
        ❌ {label}: {state.error}
      </div>
    );
  }
  if (state.state !== "done") return null;
  const { result } = state;
  return (
    <div className={`review-export-done review-c-${kind}`} data-testid={`export-done-${kind}`}>
      <div className="review-export-done-line">
        <span className="review-export-done-text">
          {copiedText(
            result.photos ?? result.succeeded,
            kind === "star" ? "favourite" : "keep",
            result.succeeded,
          )}
          <b>/{label}</b>
          {result.failed > 0 && (
            <>
              {" · "}
              <span className="review-del-text">{result.failed} failed</span>
            </>
          )}
          {result.notCopied > 0 && (
            <>
              {" · "}
              <span data-testid={`export-cancelled-${kind}`}>
                {cancelledText(result.notCopied, "copied")}
              </span>
            </>
          )}
        </span>
        <button
          type="button"
          className="review-open-dest"
          onClick={() => openQuietly({ path: result.destDir })}
        >
          {platformText("Open in Finder →")}
        </button>
      </div>
      <div className="review-export-dest">{result.destDir}</div>
      {result.errors.map((line, i) => (
        <div key={i} className="review-export-err-line">
          {line}
        </div>
      ))}
    </div>
  );
}

export function ReviewScreen({
  photos,
  folderPath,
  onClose,
  onReset,
  onRemoved,
}: ReviewScreenProps) {
  const [folderText, setFolderText] = useState(folderPath ?? "");
  const [deletion, step] = useReducer(deleteStep, startingDelete);
  const { mode: deleteMode, phase: deletePhase, runningMode } = deletion;
  const [favouritesExport, setFavouritesExport] = useState<ExportState>({ state: "idle" });
  const [keepsExport, setKeepsExport] = useState<ExportState>({ state: "idle" });
  // Answers that come after the screen closed are dropped.
  const favouritesAnswer = useLatestAnswer();
  const keepsAnswer = useLatestAnswer();
  const deleteAnswer = useLatestAnswer();
  // The name of the delete run under way, for its "Cancel".
  const deleteOperation = useRef<string | null>(null);

  const groups = groupPhotos(photos);
  const counts = countDecisions(photos);
  // The delete step counts files: a RAW + JPEG pair is two.
  const n = fileCount(groups.del);
  // Once a run has started its files leave the groups (they are gone): the step stays on
  // screen with its progress and outcome, for the files it was sent.
  const deleteCount = deletePhase === "running" || deletePhase === "done" ? deletion.sent : n;
  const hasFolder = folderText.trim() !== "";

  function runExport(
    group: readonly ReviewPhoto[],
    folderName: "Favourites" | "Keeps",
    setState: Dispatch<SetStateAction<ExportState>>,
    answers: Turns,
  ) {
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

  function cancelExport(state: ExportState, setState: Dispatch<SetStateAction<ExportState>>) {
    if (state.state !== "running" || state.cancelling) return;
    setState({ ...state, cancelling: true });
    void cancelOperation(state.operation);
  }

  function cancelDelete() {
    if (deletePhase !== "running" || deletion.stopping || deleteOperation.current === null) return;
    step({ type: "stop" });
    void cancelOperation(deleteOperation.current);
  }

  function runDelete() {
    const files = deletionPaths(groups.del, folderText);
    if (files === null) return;
    step({ type: "run", files: files.length });
    const operation = operationName(deleteMode);
    deleteOperation.current = operation;
    const turn = deleteAnswer.start();
    const onProgress = (report: Progress) => {
      if (turn.isLatest()) step({ type: "progress", progress: figuresOf(report) });
    };
    const outcome =
      deleteMode === "trash"
        ? invokeWithProgress("trash_files", { files }, operation, onProgress)
        : invokeWithProgress("delete_permanent", { files, confirm: true }, operation, onProgress);
    const positions = deletionPositions(groups.del, photos);
    const how = deleteMode === "trash" ? "trash" : "deleted";
    // The files are gone whether or not the screen is still there to show the outcome.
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

  const confirmedRow = folderPath !== null && folderText === folderPath;
  // Escape is Cancel: of the confirmation while one asks, else of the whole screen.
  useEscape(onClose);
  useEscape(() => step({ type: "cancel" }), deletePhase === "confirming");

  return (
    <div className="review-overlay" data-testid="review-screen">
      <div className="review-dialog" role="dialog" aria-modal="true" aria-label="Results">
        <h2 className="review-title" data-testid="review-title">
          {reviewTitle(groups.undecided.length)}
        </h2>
        <p className="review-summary">
          {summaryLine(presentCount(photos), groups.undecided.length)}
        </p>

        <div className="review-tiles">
          <div className="review-tile review-c-star">
            <div className="review-tile-count" data-testid="tile-star">
              {counts.star}
            </div>
            <div className="review-tile-label">⭐ Starred</div>
          </div>
          <div className="review-tile review-c-keep">
            <div className="review-tile-count" data-testid="tile-keep">
              {counts.keep}
            </div>
            <div className="review-tile-label">✅ Keep</div>
          </div>
          <div className="review-tile review-c-del">
            <div className="review-tile-count" data-testid="tile-del">
              {counts.delete}
            </div>
            <div className="review-tile-label">🗑️ Delete</div>
          </div>
        </div>

        {(groups.star.length > 0 || groups.keep.length > 0 || n > 0) && (
          <div className="review-lists">
            {groups.star.length > 0 && <FileList kind="star" group={groups.star} />}
            {groups.keep.length > 0 && <FileList kind="keep" group={groups.keep} />}
            {n > 0 && <FileList kind="del" group={groups.del} />}
          </div>
        )}

        {deleteCount > 0 && (
          <section className="review-delete" data-testid="delete-section" data-phase={deletePhase}>
            <h3 className="review-delete-heading">
              🗑️ Delete {deleteCount} rejected {deleteCount === 1 ? "file" : "files"}
            </h3>
            <p className="review-delete-note">
              Permanently remove rejected files from your folder.
            </p>

            {deletePhase !== "done" && (
              <>
                <div className="review-folder-area">
                  {confirmedRow ? (
                    <div className="review-confirmed" data-testid="confirmed-folder">
                      <FilledFolderIcon size={16} className="review-confirmed-icon" />
                      <span className="review-confirmed-text">{folderText}</span>
                      <button
                        type="button"
                        className="review-change"
                        onClick={() => setFolderText("")}
                      >
                        change
                      </button>
                    </div>
                  ) : (
                    <>
                      <div className="review-folder-label">Folder containing these files</div>
                      <FolderPathField value={folderText} onChange={setFolderText} />
                    </>
                  )}
                </div>

                <div className="review-modes">
                  {DELETE_MODES.map(({ mode, title, sub }) => (
                    <button
                      key={mode}
                      type="button"
                      className={`review-mode review-mode-${mode}${deleteMode === mode ? " is-selected" : ""}`}
                      aria-pressed={deleteMode === mode}
                      onClick={() => step({ type: "choose", mode })}
                      data-testid={`mode-${mode}`}
                    >
                      <span>{title}</span>
                      <span className="review-mode-sub">{sub}</span>
                    </button>
                  ))}
                </div>

                {deletion.error !== null && deletePhase !== "running" && (
                  <div className="review-box-error review-delete-error" data-testid="delete-error">
                    ❌ {deletion.error}
                  </div>
                )}

                {deletePhase === "idle" && (
                  <button
                    type="button"
                    className={`review-start review-start-${deleteMode}`}
                    disabled={!hasFolder}
                    onClick={() => step({ type: "ask" })}
                    data-testid="delete-start"
                  >
                    {deleteButtonText(deleteMode, n)}
                  </button>
                )}

                {deletePhase === "confirming" && (
                  <div className="review-confirm" data-testid="delete-confirm">
                    <p className="review-confirm-question">{deleteQuestion(deleteMode, n)}</p>
                    <p className="review-confirm-from">
                      From: <span>{folderText}</span>
                    </p>
                    <div className="review-confirm-buttons">
                      <button
                        type="button"
                        className="review-confirm-yes"
                        onClick={runDelete}
                        data-testid="delete-yes"
                      >
                        Yes, {deleteMode === "trash" ? "move to Trash" : "delete permanently"}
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

                {deletePhase === "running" && (
                  <OperationProgress
                    figures={deletion.progress ?? startingFigures(deletion.sent)}
                    text={runningText(runningMode, deletion.progress)}
                    cancelling={deletion.stopping}
                    onCancel={cancelDelete}
                    testId="delete-progress"
                    textTestId="delete-running"
                    spinner
                  />
                )}
              </>
            )}

            {deletePhase === "done" && deletion.result !== null && (
              <DeleteResultBox result={deletion.result} mode={runningMode} sent={deletion.sent} />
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
        )}

        <div className="review-actions">
          <div className="review-action-row">
            <ExportButton
              kind="star"
              count={fileCount(groups.star)}
              running={favouritesExport.state === "running"}
              onClick={() =>
                runExport(groups.star, "Favourites", setFavouritesExport, favouritesAnswer)
              }
            />
            <ExportButton
              kind="keep"
              count={fileCount(groups.keep)}
              running={keepsExport.state === "running"}
              onClick={() => runExport(groups.keep, "Keeps", setKeepsExport, keepsAnswer)}
            />
            <button type="button" className="review-start-over" onClick={onReset}>
              Start over
            </button>
          </div>
          <ExportOutcome
            kind="star"
            state={favouritesExport}
            onCancel={() => cancelExport(favouritesExport, setFavouritesExport)}
          />
          <ExportOutcome
            kind="keep"
            state={keepsExport}
            onCancel={() => cancelExport(keepsExport, setKeepsExport)}
          />
        </div>

        <button type="button" className="review-close" onClick={onClose} data-testid="review-close">
          Close (continue reviewing)
        </button>
      </div>
    </div>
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
