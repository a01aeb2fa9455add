// The bar under the header of a resumed session: how much was decided before, and a way to
// start the folder afresh after a confirmation.

import { useState } from "react";
import { useEscape } from "../platform/escape";
import { resumedText, startFreshQuestion } from "../session/saved";

export interface ResumeBarProps {
  /** Decided photos when the session was resumed, and the photos of the folder. */
  decided: number;
  count: number;
  /** Decided photos now: what starting fresh forgets. */
  currentlyDecided: number;
  onStartFresh: () => void;
}

export function ResumeBar({ decided, count, currentlyDecided, onStartFresh }: ResumeBarProps) {
  const [confirming, setConfirming] = useState(false);
  useEscape(() => setConfirming(false), confirming);
  return (
    <div className="ws-resume" data-testid="resume-bar" role="status">
      {confirming ? (
        <>
          <span className="ws-resume__text" data-testid="start-fresh-question">
            {startFreshQuestion(currentlyDecided)}
          </span>
          <button
            type="button"
            className="ws-resume__button ws-resume__button--danger"
            data-testid="start-fresh-confirm"
            onClick={() => {
              setConfirming(false);
              onStartFresh();
            }}
          >
            Start fresh
          </button>
          <button
            type="button"
            className="ws-resume__button"
            data-testid="start-fresh-cancel"
            onClick={() => setConfirming(false)}
          >
            Cancel
          </button>
        </>
      ) : (
        <>
          <span className="ws-resume__text" data-testid="resume-text">
            {resumedText(decided, count)}
          </span>
          <button
            type="button"
            className="ws-resume__button"
            data-testid="start-fresh"
            onClick={() => setConfirming(true)}
          >
            Start fresh
          </button>
        </>
      )}
    </div>
  );
}
