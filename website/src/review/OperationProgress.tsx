// The progress of a copy, a move to the Trash or a delete under way: its text, a bar and the
// "Cancel" button that asks the backend to stop.

import { progressFraction, type ProgressFigures } from "./progressText";

export interface OperationProgressProps {
  figures: ProgressFigures;
  text: string;
  /** Set once "Cancel" was pressed: the button stays off until the run answers. */
  cancelling: boolean;
  onCancel: () => void;
  /** The test id of the whole block and of its text. */
  testId: string;
  textTestId: string;
  /** Shows the spinner before the text (the bar says nothing before the first report). */
  spinner?: boolean;
}

export function OperationProgress({
  figures,
  text,
  cancelling,
  onCancel,
  testId,
  textTestId,
  spinner = false,
}: OperationProgressProps) {
  const percent = Math.round(progressFraction(figures) * 1000) / 10;
  return (
    <div className="review-progress" data-testid={testId}>
      <div className="review-progress-line">
        {spinner && <span className="spinner" style={{ width: 16, height: 16 }} />}
        <span className="review-progress-text" data-testid={textTestId}>
          {text}
        </span>
        <button
          type="button"
          className="review-progress-cancel"
          disabled={cancelling}
          onClick={onCancel}
          data-testid={`${testId}-cancel`}
        >
          Cancel
        </button>
      </div>
      <div
        className="review-progress-track"
        role="progressbar"
        aria-label={text}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div className="review-progress-fill" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}
