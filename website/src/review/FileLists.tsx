// The review screen's lists of the starred, kept and rejected files, each with its "copy".

import { writeClipboard } from "../platform/clipboard";
import { StarsMark } from "../culling/RatingMarks";
import { namesOf, totalSize } from "../session/pairing";
import { starsOf } from "../session/ratings";
import {
  fileCount,
  formatMegabytes,
  namesText,
  type ReviewGroups,
  type ReviewPhoto,
} from "./reviewLogic";

type GroupKind = "star" | "keep" | "del";

const LIST_TITLES: Record<GroupKind, string> = {
  star: "⭐ Starred",
  keep: "✅ Keep",
  del: "🗑️ Marked for deletion",
};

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
            <StarsMark stars={starsOf(p)} />
            <span className="review-list-size">{formatMegabytes(totalSize(p))}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

/** The lists of the groups that have photos; nothing when none has. */
export function FileLists({ groups }: { groups: ReviewGroups<ReviewPhoto> }) {
  const rejected = fileCount(groups.del) > 0;
  if (groups.star.length === 0 && groups.keep.length === 0 && !rejected) return null;
  return (
    <div className="review-lists">
      {groups.star.length > 0 && <FileList kind="star" group={groups.star} />}
      {groups.keep.length > 0 && <FileList kind="keep" group={groups.keep} />}
      {rejected && <FileList kind="del" group={groups.del} />}
    </div>
  );
}
