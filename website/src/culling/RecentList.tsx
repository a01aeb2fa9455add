// The start screen's list of recent folders: the latest saved sessions, each opened again with
// a click (listed anew), or removed with its ×.

import { useCallback, useEffect, useState } from "react";
import type { Invoke, RecentSession } from "../bridge/commands";
import { middleEllipsis, recentCountText } from "../session/saved";

export interface RecentListProps {
  invoke: Invoke;
  onOpen: (folder: string) => void;
}

const pathLength = 56;

function dateText(ms: number): string {
  return new Date(ms).toLocaleDateString(undefined, {
    year: "numeric",
    month: "short",
    day: "numeric",
  });
}

export function RecentList({ invoke, onOpen }: RecentListProps) {
  const [sessions, setSessions] = useState<RecentSession[]>([]);

  const load = useCallback(() => {
    invoke("recent_sessions").then(
      (answer) => setSessions(answer.sessions),
      () => setSessions([]),
    );
  }, [invoke]);
  useEffect(load, [load]);

  const forget = (folder: string) => {
    setSessions((list) => list.filter((session) => session.folder !== folder));
    invoke("forget_session", { folderPath: folder }).then(load, load);
  };

  if (sessions.length === 0) return null;
  return (
    <section className="start__recent" data-testid="recent-list" aria-label="Recent">
      <h2 className="start__recent-title">Recent</h2>
      <ul className="start__recent-rows">
        {sessions.map((session) => (
          <li
            key={session.folder}
            className={`start__recent-row${session.exists ? "" : " start__recent-row--missing"}`}
            data-testid="recent-row"
            data-folder={session.folder}
          >
            <button
              type="button"
              className="start__recent-open"
              disabled={!session.exists}
              title={session.folder}
              onClick={() => onOpen(session.folder)}
            >
              <span className="start__recent-name">{session.name}</span>
              <span className="start__recent-path">
                {middleEllipsis(session.folder, pathLength)}
              </span>
              <span className="start__recent-count" data-testid="recent-count">
                {session.exists
                  ? recentCountText(session.decided, session.photoCount)
                  : "Folder not found"}
              </span>
              <span className="start__recent-date">{dateText(session.openedMs)}</span>
            </button>
            <button
              type="button"
              className="start__recent-remove"
              data-testid="recent-remove"
              title="Remove from Recent"
              aria-label={`Remove ${session.name} from Recent`}
              onClick={() => forget(session.folder)}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
