// The review screen's actions row: the two exports, each with its outcome below, and
// "Start over".

import { openQuietly } from "../bridge/invoke";
import { platformText } from "../platform/wording";
import { OperationProgress } from "./OperationProgress";
import { copyingText } from "./progressText";
import {
  cancelledText,
  copiedText,
  exportButtonCount,
  fileCount,
  type ExportState,
  type ReviewGroups,
  type ReviewPhoto,
} from "./reviewLogic";
import type { Export } from "./useExport";

type ExportKind = "star" | "keep";

interface ExportButtonProps {
  kind: ExportKind;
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
  kind: ExportKind;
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

export interface ExportActionsProps {
  groups: ReviewGroups<ReviewPhoto>;
  favourites: Export;
  keeps: Export;
  /** The folder the exports copy into, as its field reads. */
  folderText: string;
  onReset: () => void;
}

export function ExportActions({
  groups,
  favourites,
  keeps,
  folderText,
  onReset,
}: ExportActionsProps) {
  return (
    <div className="review-actions">
      <div className="review-action-row">
        <ExportButton
          kind="star"
          count={fileCount(groups.star)}
          running={favourites.state.state === "running"}
          onClick={() => favourites.run(groups.star, folderText)}
        />
        <ExportButton
          kind="keep"
          count={fileCount(groups.keep)}
          running={keeps.state.state === "running"}
          onClick={() => keeps.run(groups.keep, folderText)}
        />
        <button type="button" className="review-start-over" onClick={onReset}>
          Start over
        </button>
      </div>
      <ExportOutcome kind="star" state={favourites.state} onCancel={favourites.cancel} />
      <ExportOutcome kind="keep" state={keeps.state} onCancel={keeps.cancel} />
    </div>
  );
}
