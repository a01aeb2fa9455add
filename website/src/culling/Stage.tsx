// The stage: cards, arrow buttons, zoom view and the end panel, with wheel and double-click zoom.

import { useEffect, useRef, useState, type PointerEvent } from "react";
import { photoBadge } from "../session/pairing";
import type { DecisionCounts, Decision, Photo } from "../session/types";
import { afterPaint } from "../platform/frames";
import { counted } from "../platform/wording";
import { undecidedCount } from "../session/photos";
import { ChevronLeftIcon, ChevronRightIcon, MagnifierIcon } from "./icons";
import { actions, type ActionName } from "./actions";
import { installCardShadows } from "./cardShadow";
import { releaseOnDetach } from "../platform/pictures";
import { SwipeCard } from "./SwipeCard";
import {
  doubleClickStep,
  idlePan,
  offsetFromCentre,
  panMove,
  panStart,
  wheelStep,
  zoomPercent,
  zoomTransform,
  type ZoomState,
} from "./zoom";

export interface StageProps {
  photos: readonly Photo[];
  index: number;
  viewKey: string;
  rotation: number;
  oriented: boolean;
  zoom: ZoomState;
  counts: DecisionCounts;
  setZoom: (next: (state: ZoomState) => ZoomState) => void;
  onDecideFront: (decision: Decision) => void;
  run: (action: ActionName) => void;
  onOpenReview: () => void;
  /** Moves to the first photo still without a decision. */
  onGoToUndecided: () => void;
  /** The position of the photo shown after the current one (the next position when absent). */
  nextIndex?: number;
  /** Where the current photo stands among the photos shown (the session's place when absent). */
  place?: { index: number; count: number };
}

export function Stage(props: StageProps) {
  const { photos, index, rotation, zoom, counts, setZoom } = props;
  const n = photos.length;
  const finished = index >= n;
  const current = finished ? undefined : photos[index];
  const next = photos[props.nextIndex ?? index + 1];
  const place = props.place ?? { index, count: n };
  const stage = useRef<HTMLDivElement>(null);
  const zoomable = current?.url != null && !current.removed;
  const zoomableRef = useRef(zoomable);
  zoomableRef.current = zoomable;

  // The shadow pictures are made while the start screen waits; a photo opened at launch may
  // come first, and then they are made once its cards are on screen.
  useEffect(() => {
    void afterPaint().then(() => installCardShadows());
  }, []);

  // The wheel listener is not passive, so the view's own scrolling is stopped before it starts.
  useEffect(() => {
    const element = stage.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      if (!zoomableRef.current) return;
      const { x, y } = offsetFromCentre(
        event.clientX,
        event.clientY,
        element.getBoundingClientRect(),
      );
      setZoom((state) => wheelStep(state, x, y, event.deltaY));
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [setZoom]);

  const onDoubleClick = (event: React.MouseEvent) => {
    if (!zoomable || finished || !stage.current) return;
    const { x, y } = offsetFromCentre(
      event.clientX,
      event.clientY,
      stage.current.getBoundingClientRect(),
    );
    setZoom((state) => doubleClickStep(state, x, y));
  };

  return (
    <section className="ws-stage" ref={stage} data-testid="stage" onDoubleClick={onDoubleClick}>
      {finished ? (
        <EndPanel
          counts={counts}
          undecided={undecidedCount(photos)}
          onGoToUndecided={props.onGoToUndecided}
          onOpenReview={props.onOpenReview}
        />
      ) : (
        <>
          {next && (
            <SwipeCard
              key={`back-${props.viewKey}`}
              {...cardOf(next)}
              loading={next.loading}
              rotation={0}
              isBack
            />
          )}
          {current && (
            <SwipeCard
              key={`front-${props.viewKey}`}
              {...cardOf(current)}
              loading={current.loading || !props.oriented}
              rotation={rotation}
              onDecide={props.onDecideFront}
            />
          )}
          {zoom.zoom === 1 &&
            arrows.map(({ action, side, label, Icon }) => (
              <button
                key={side}
                type="button"
                className={`ws-arrow ws-arrow--${side}`}
                aria-label={label}
                disabled={actions[action].dimmed?.({ ...place, zoomed: false }) ?? false}
                onClick={() => props.run(action)}
                onDoubleClick={stopDoubleClick}
              >
                <Icon size={20} />
              </button>
            ))}
          {zoom.zoom > 1 && zoomable && current.url !== null && (
            <ZoomView
              url={current.url}
              isRaw={current.isRaw}
              rotation={rotation}
              zoom={zoom}
              setZoom={setZoom}
              onExit={() => props.run("resetZoom")}
            />
          )}
        </>
      )}
    </section>
  );
}

/** "All photos reviewed!" when every photo is decided, else "3 photos undecided". */
export function endTitle(undecided: number): string {
  return undecided === 0 ? "All photos reviewed!" : `${counted(undecided, "photo")} undecided`;
}

function EndPanel(props: {
  counts: DecisionCounts;
  undecided: number;
  onGoToUndecided: () => void;
  onOpenReview: () => void;
}) {
  const { counts, undecided } = props;
  return (
    <div className="ws-end" data-testid="end-panel" data-undecided={undecided}>
      {undecided === 0 && <div className="ws-end__emoji">🎉</div>}
      <div className="ws-end__title" data-testid="end-title">
        {endTitle(undecided)}
      </div>
      <div className="ws-end__line">
        {counted(counts.star, "favourite")} · {counts.keep} keep · {counts.delete} delete
      </div>
      {undecided > 0 && (
        <button
          type="button"
          className="ws-end__results"
          data-testid="go-to-undecided"
          onClick={props.onGoToUndecided}
        >
          Go to the first undecided
        </button>
      )}
      <button
        type="button"
        className={`ws-end__results${undecided > 0 ? " ws-end__results--quiet" : ""}`}
        onClick={props.onOpenReview}
      >
        View Results
      </button>
    </div>
  );
}

/** What a card shows of its photo, the same for the front and the back card. */
function cardOf(photo: Photo) {
  return {
    url: photo.url,
    displayUrl: photo.displayUrl,
    filename: photo.file.name,
    isRaw: photo.isRaw,
    badge: photoBadge(photo),
    error: photo.error,
    damage: photo.damage ?? null,
    // A file moved away shows only that it went, with no decision mark over it.
    decision: photo.removed ? null : photo.decision,
    removed: photo.removed ?? null,
  };
}

const arrows = [
  { action: "previous", side: "left", label: "Previous photo", Icon: ChevronLeftIcon },
  { action: "next", side: "right", label: "Next photo", Icon: ChevronRightIcon },
] as const;

// Quick clicks on the arrow buttons browse; they must not zoom the stage.
const stopDoubleClick = (event: React.MouseEvent) => event.stopPropagation();

function ZoomView(props: {
  url: string;
  isRaw: boolean;
  rotation: number;
  zoom: ZoomState;
  setZoom: (next: (state: ZoomState) => ZoomState) => void;
  onExit: () => void;
}) {
  const { zoom, setZoom } = props;
  const gesture = useRef(idlePan);
  const [panning, setPanning] = useState(false);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    gesture.current = panStart(zoom, event.clientX, event.clientY);
    setPanning(true);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const active = gesture.current;
    if (!active.active) return;
    setZoom((state) => panMove(state, active, event.clientX, event.clientY));
  };
  const onRelease = () => {
    gesture.current = idlePan;
    setPanning(false);
  };

  return (
    <div
      className={`ws-zoom${panning ? " ws-zoom--panning" : ""}`}
      data-testid="zoom-view"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onRelease}
      onPointerCancel={onRelease}
    >
      <img
        className={`ws-zoom__picture ${props.isRaw ? "picture--raw" : "picture--file"}`}
        src={props.url}
        alt=""
        draggable={false}
        decoding="async"
        crossOrigin="anonymous"
        ref={releaseOnDetach}
        style={{ transform: zoomTransform(zoom, props.rotation) }}
      />
      <div className="ws-zoom__pill" onPointerDown={(event) => event.stopPropagation()}>
        <MagnifierIcon size={14} className="ws-zoom__glass" />
        <span className="ws-zoom__figure" data-testid="zoom-figure">
          {zoomPercent(zoom.zoom)}
        </span>
        <span className="ws-zoom__dot">·</span>
        <button type="button" className="ws-zoom__exit" onClick={props.onExit}>
          {actions.resetZoom.label}
        </button>
      </div>
    </div>
  );
}
