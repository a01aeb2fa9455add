// The photo list on the left: one row per photo, virtualized so that thousands stay cheap.

import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useEffect, useRef, useState } from "react";
import { namesOf, photoBadge } from "../session/pairing";
import { presentCount } from "../session/photos";
import { labelOf, starsOf } from "../session/ratings";
import { rejectedElsewhere } from "../session/sidecars";
import type { DecisionCounts, Photo } from "../session/types";
import { extensionLabel, removalTexts } from "./card";
import { TrashIcon } from "./icons";
import { listedThumbAddress, listFace, type ListFace } from "./listFace";
import { HintMarks, LabelDot, StarsMark } from "./RatingMarks";

export interface PhotoListProps {
  photos: readonly Photo[];
  /** The photos shown, in order: positions into `photos` (all of them when absent). */
  shown?: readonly number[];
  index: number;
  counts: DecisionCounts;
  onSelect: (position: number) => void;
  /**
   * Rows in view ask the backend for their own small pictures; off while a new session's first
   * photo loads alone and while the position moves.
   */
  listedThumbs?: boolean;
}

const rowHeight = 44;
const marks = { keep: "✓", delete: "✕", star: "★" } as const;

/** A row's tooltip: how the photo left, and the sub-folder of a card's photo. */
function rowTitle(removed: string | undefined, photo: Photo): string | undefined {
  const subfolder = photo.file.subfolder ? `${photo.file.subfolder}/${photo.file.name}` : "";
  return [removed, subfolder].filter(Boolean).join(" · ") || undefined;
}

const Row = memo(function Row(props: {
  photo: Photo;
  position: number;
  current: boolean;
  top: number;
  listedThumbs: boolean;
  onSelect: (position: number) => void;
}) {
  const { photo, position, current } = props;
  const tone = current ? "current" : (photo.decision ?? "none");
  // A row picture the backend could not make shows the extension instead.
  const [failed, setFailed] = useState<string | null>(null);
  // A row that once asked for its picture keeps it while the list stops asking (the user culls).
  const address = listedThumbAddress(photo);
  const [askedFor, setAskedFor] = useState<string | null>(null);
  useEffect(() => {
    if (props.listedThumbs && address !== null) setAskedFor(address);
  }, [props.listedThumbs, address]);
  const shown = listFace(photo, props.listedThumbs || (address !== null && askedFor === address));
  const face: ListFace =
    shown.kind === "picture" && shown.url === failed ? { kind: "extension" } : shown;
  const removed = face.kind === "removed" ? removalTexts[face.how] : undefined;
  const badge = photoBadge(photo);
  const stars = starsOf(photo);
  const label = labelOf(photo);
  return (
    <button
      type="button"
      className={`ws-row ws-row--${tone}${removed ? " ws-row--removed" : ""}`}
      style={{ transform: `translateY(${props.top}px)` }}
      data-position={position}
      data-removed={face.kind === "removed" ? face.how : undefined}
      title={rowTitle(removed, photo)}
      onClick={() => props.onSelect(position)}
    >
      <span className="ws-row__thumb">
        {face.kind === "picture" ? (
          <img
            className={photo.isRaw ? "picture--raw" : "picture--file"}
            src={face.url}
            alt=""
            draggable={false}
            decoding="async"
            style={photo.turn ? { transform: `rotate(${photo.turn}deg)` } : undefined}
            onError={() => setFailed(face.url)}
          />
        ) : face.kind === "spinner" ? (
          <span className="spinner ws-row__spinner" />
        ) : face.kind === "removed" ? (
          <TrashIcon size={14} className="ws-row__removed" />
        ) : (
          <span className="ws-row__ext">{extensionLabel(photo.file.name)}</span>
        )}
      </span>
      <span className="ws-row__name">{photo.file.name}</span>
      {badge !== null && (
        <span className="ws-row__pair" data-testid="pair-badge" title={namesOf(photo).join(" + ")}>
          {badge}
        </span>
      )}
      {rejectedElsewhere(photo.sidecarHint) && (
        <span
          className="ws-row__hint"
          title="Rejected in another photo app"
          data-testid="rejected-elsewhere"
        >
          ⊘
        </span>
      )}
      <HintMarks hint={photo.sidecarHint} ownStars={stars} ownLabel={label} />
      <StarsMark stars={stars} compact />
      <LabelDot label={label} />
      <span className={`ws-row__mark ws-row__mark--${photo.decision ?? "none"}`}>
        {photo.decision ? marks[photo.decision] : ""}
      </span>
    </button>
  );
});

function PhotoListView(props: PhotoListProps) {
  const { photos, index, counts, onSelect, listedThumbs = false } = props;
  const shown = props.shown;
  const scroller = useRef<HTMLDivElement>(null);
  const n = shown ? shown.length : photos.length;
  const positionAt = (rank: number) => (shown ? (shown[rank] ?? -1) : rank);
  const rank = shown ? shown.indexOf(index) : index;
  const virtualizer = useVirtualizer({
    count: n,
    getScrollElement: () => scroller.current,
    estimateSize: () => rowHeight,
    overscan: 6,
  });

  useEffect(() => {
    if (rank >= 0 && rank < n) {
      virtualizer.scrollToIndex(rank, { align: "auto", behavior: "smooth" });
    }
  }, [rank, n, virtualizer]);

  const left = presentCount(photos) - counts.keep - counts.delete - counts.star;
  const done = counts.keep + counts.delete + counts.star;
  return (
    <nav className="ws-list" data-testid="photo-list">
      <div className="ws-list__head">
        <span className="ws-list__title">Photos</span>
        <span className="ws-list__count">{n}</span>
      </div>
      <div className="ws-list__scroll" ref={scroller}>
        <div className="ws-list__inner" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((item) => {
            const position = positionAt(item.index);
            const photo = photos[position];
            return photo === undefined ? null : (
              <Row
                key={item.index}
                photo={photo}
                position={position}
                current={position === index}
                top={item.start}
                listedThumbs={listedThumbs}
                onSelect={onSelect}
              />
            );
          })}
        </div>
      </div>
      <div className="ws-list__foot">
        <div className="ws-list__bar" data-testid="decision-bar">
          {counts.star > 0 && (
            <span className="ws-seg ws-seg--star" style={{ flexGrow: counts.star }} />
          )}
          {counts.keep > 0 && (
            <span className="ws-seg ws-seg--keep" style={{ flexGrow: counts.keep }} />
          )}
          {counts.delete > 0 && (
            <span className="ws-seg ws-seg--del" style={{ flexGrow: counts.delete }} />
          )}
        </div>
        <div className="ws-list__tally">
          <span>{left} left</span>
          <span>{done} done</span>
        </div>
      </div>
    </nav>
  );
}

/** Renders again only when its props change: a key re-renders the stage, not the panels. */
export const PhotoList = memo(PhotoListView);
