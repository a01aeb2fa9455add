// The review screen's three tiles: how many photos are starred, kept and marked for deletion.

import type { DecisionCounts } from "../session/types";

export function DecisionTiles({ counts }: { counts: DecisionCounts }) {
  return (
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
  );
}
