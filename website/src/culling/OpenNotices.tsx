// The notices of paths a launch asked to open and that could not be opened.

import "../styles/notices.css";

export interface OpenNoticesProps {
  notices: readonly string[];
  onDismiss: () => void;
}

export function OpenNotices({ notices, onDismiss }: OpenNoticesProps) {
  if (notices.length === 0) return null;
  return (
    <div className="open-notices" role="alert" data-testid="open-notices">
      <div className="open-notices__lines">
        {notices.map((notice, i) => (
          <div key={i} className="open-notices__line" data-testid="open-notice">
            {notice}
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
