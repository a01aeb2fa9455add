// The notices of an opening: paths a launch asked to open that could not be opened (or why a
// folder opened nothing), and notes on what a folder's opening brought in.

import "../styles/notices.css";

export interface OpenNoticesProps {
  notices: readonly string[];
  notes?: readonly string[];
  onDismiss: () => void;
  /** Over the start screen, or a bar under the workspace's header (never over it). */
  placement?: "overlay" | "bar";
}

export function OpenNotices({
  notices,
  notes = [],
  onDismiss,
  placement = "overlay",
}: OpenNoticesProps) {
  if (notices.length === 0 && notes.length === 0) return null;
  return (
    <div
      className={`open-notices open-notices--${placement}`}
      role={notices.length > 0 ? "alert" : "status"}
      data-testid="open-notices"
    >
      <div className="open-notices__lines">
        {notices.map((notice, i) => (
          <div key={`n${i}`} className="open-notices__line" data-testid="open-notice">
            {notice}
          </div>
        ))}
        {notes.map((note, i) => (
          <div
            key={`i${i}`}
            className="open-notices__line open-notices__line--note"
            data-testid="open-note"
          >
            {note}
          </div>
        ))}
      </div>
      <button
        type="button"
        className="open-notices__dismiss"
        aria-label="Dismiss"
        title="Dismiss"
        onClick={onDismiss}
      >
        ×
      </button>
    </div>
  );
}
