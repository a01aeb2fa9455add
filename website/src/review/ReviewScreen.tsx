// Review and apply screen: counts, lists, the two exports and the delete step.

import { useState } from "react";
import { useEscape } from "../platform/escape";
import { countDecisions, presentCount } from "../session/photos";
import type { Removal } from "../session/types";
import "../styles/review.css";
import { DecisionTiles } from "./DecisionTiles";
import { DeleteSection } from "./DeleteSection";
import { ExportActions } from "./ExportActions";
import { FileLists } from "./FileLists";
import { groupPhotos, reviewTitle, summaryLine, type ReviewPhoto } from "./reviewLogic";
import { useDelete } from "./useDelete";
import { useExport } from "./useExport";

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

export function ReviewScreen({
  photos,
  folderPath,
  onClose,
  onReset,
  onRemoved,
}: ReviewScreenProps) {
  const [folderText, setFolderText] = useState(folderPath ?? "");
  const groups = groupPhotos(photos);
  const favourites = useExport("Favourites");
  const keeps = useExport("Keeps");
  const deletion = useDelete(photos, groups.del, folderText, onRemoved);

  // Escape is Cancel: of the confirmation while one asks, else of the whole screen.
  useEscape(onClose);
  useEscape(() => deletion.step({ type: "cancel" }), deletion.flow.phase === "confirming");

  return (
    <div className="review-overlay" data-testid="review-screen">
      <div className="review-dialog" role="dialog" aria-modal="true" aria-label="Results">
        <h2 className="review-title" data-testid="review-title">
          {reviewTitle(groups.undecided.length)}
        </h2>
        <p className="review-summary">
          {summaryLine(presentCount(photos), groups.undecided.length)}
        </p>

        <DecisionTiles counts={countDecisions(photos)} />
        <FileLists groups={groups} />
        <DeleteSection
          deletion={deletion}
          rejected={groups.del}
          folderPath={folderPath}
          folderText={folderText}
          onFolderText={setFolderText}
        />
        <ExportActions
          groups={groups}
          favourites={favourites}
          keeps={keeps}
          folderText={folderText}
          onReset={onReset}
        />

        <button type="button" className="review-close" onClick={onClose} data-testid="review-close">
          Close (continue reviewing)
        </button>
      </div>
    </div>
  );
}
