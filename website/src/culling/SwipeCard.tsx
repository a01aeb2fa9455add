// SwipeCard: the framed picture of one photo. The front card is dragged up to keep and down
// to delete; the back card waits beneath with the next photo.

import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from "react";
import type { Decision, Removal } from "../session/types";
import {
  cardPicture,
  decisionDelayMs,
  extensionLabel,
  fitSize,
  flyTurnPerPixel,
  frontShadow,
  horizontalFollow,
  noteCardBox,
  releaseDecision,
  removalTexts,
  strengths,
} from "./card";
import { CheckIcon, CrossIcon, StarIcon, TrashIcon } from "./icons";
import { releaseOnDetach } from "../platform/pictures";
import "../styles/card.css";

export interface SwipeCardProps {
  url: string | null;
  /** The preview's reduced copy for display, where the camera's preview is larger. */
  displayUrl?: string | null;
  filename: string;
  isRaw: boolean;
  /** The extensions of a RAW + JPEG pair ("NEF+JPG"), shown instead of the RAW's own. */
  badge?: string | null;
  loading: boolean;
  error: string | null;
  /** Why the file is damaged, where the picture shows only what of it decodes. */
  damage?: string | null;
  rotation: number;
  decision: Decision | null;
  /** Set once this window moved the file to the Trash or deleted it. */
  removed?: Removal | null;
  isBack?: boolean;
  onDecide?: (decision: Decision) => void;
}

interface Drag {
  x: number;
  y: number;
  active: boolean;
}

interface Flight {
  direction: "up" | "down";
  releaseX: number;
}

const rest: Drag = { x: 0, y: 0, active: false };

export function SwipeCard(props: SwipeCardProps) {
  const {
    url: previewUrl,
    displayUrl,
    filename,
    isRaw,
    badge = null,
    loading,
    error,
    damage = null,
    rotation,
    decision,
    removed = null,
    isBack = false,
    onDecide,
  } = props;
  const [drag, setDrag] = useState<Drag>(rest);
  const [flight, setFlight] = useState<Flight | null>(null);
  const [boxSize, setBoxSize] = useState({ w: 800, h: 600 });
  const [natural, setNatural] = useState<{ w: number; h: number } | null>(null);
  const press = useRef({ x: 0, y: 0 });
  const boxRef = useRef<HTMLDivElement>(null);
  const timer = useRef<number | undefined>(undefined);
  const label = extensionLabel(filename);
  const url = cardPicture(previewUrl, displayUrl, boxSize, window.devicePixelRatio || 1);
  const canDrag = !isBack && onDecide !== undefined && flight === null && removed === null;

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const measure = () => {
      const size = { w: box.clientWidth, h: box.clientHeight };
      if (!isBack) noteCardBox(size);
      setBoxSize(size);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, [isBack]);

  // A card that goes away (the user moved on) never delivers its pending decision.
  useEffect(() => () => window.clearTimeout(timer.current), []);

  useEffect(() => setNatural(null), [url]);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (!canDrag || event.button !== 0) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    press.current = { x: event.clientX, y: event.clientY };
    setDrag({ x: 0, y: 0, active: true });
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag.active) return;
    setDrag({
      x: event.clientX - press.current.x,
      y: event.clientY - press.current.y,
      active: true,
    });
  };

  const onRelease = () => {
    if (!drag.active) return;
    const { x, y } = drag;
    setDrag(rest);
    const decided = releaseDecision(y);
    if (decided === null || onDecide === undefined) return;
    setFlight({ direction: decided === "delete" ? "down" : "up", releaseX: x });
    timer.current = window.setTimeout(() => {
      setFlight(null);
      onDecide(decided);
    }, decisionDelayMs);
  };

  const power = isBack ? { keep: 0, delete: 0 } : strengths(drag.y);
  const style: React.CSSProperties = {};
  let cardClass = "card";
  if (isBack) {
    cardClass += " card--back";
  } else {
    cardClass += " card--front";
    style.boxShadow = frontShadow(power);
    if (flight) {
      const travel = (flight.direction === "up" ? -1.2 : 1.2) * window.innerHeight;
      style.transform = `translate(0px, ${travel}px) rotate(${flight.releaseX * flyTurnPerPixel}deg)`;
      style.opacity = 0;
      cardClass += " card--flying";
    } else {
      style.transform = `translate(${horizontalFollow * drag.x}px, ${drag.y}px)`;
      if (drag.active) cardClass += " card--pressed";
    }
    if (canDrag) cardClass += " card--draggable";
  }

  const drawn = natural ? fitSize(natural, boxSize, rotation) : null;

  return (
    <div
      className={cardClass}
      style={style}
      data-testid={isBack ? "back-card" : "front-card"}
      data-filename={filename}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onRelease}
      onPointerCancel={onRelease}
    >
      <div className="card__box" ref={boxRef}>
        {removed !== null ? (
          <div className="card__face card__face--removed" data-testid="card-removed">
            <TrashIcon size={30} className="card__removed-icon" />
            <div className="card__removed">{removalTexts[removed]}</div>
            <div className="card__removed-name">{filename}</div>
          </div>
        ) : loading ? (
          <div className="card__face">
            <div className="spinner card__spinner" />
            <div className="card__decoding">{`Decoding ${label}…`}</div>
          </div>
        ) : error !== null ? (
          <div className="card__face card__face--error">
            <div className="card__warning">⚠️</div>
            <div className="card__error">{error}</div>
          </div>
        ) : url !== null ? (
          <img
            className={`card__picture ${isRaw ? "picture--raw" : "picture--file"}`}
            src={url}
            alt={filename}
            draggable={false}
            decoding="async"
            crossOrigin="anonymous"
            ref={releaseOnDetach}
            // Until its size is known the picture fills the box as far as its shape allows
            // (object-fit), so a small preview is never drawn small first, nor a new picture
            // of the same photo at another size.
            style={{
              width: drawn ? drawn.w : rotation % 180 ? boxSize.h : boxSize.w,
              height: drawn ? drawn.h : rotation % 180 ? boxSize.w : boxSize.h,
              transform: `rotate(${rotation}deg)`,
            }}
            onLoad={(event) =>
              setNatural({
                w: event.currentTarget.naturalWidth,
                h: event.currentTarget.naturalHeight,
              })
            }
          />
        ) : null}
      </div>
      {damage !== null && removed === null && error === null && (
        <div className="card__damage" data-testid="card-damage" role="status">
          <div className="card__damage-title">Damaged file</div>
          <div className="card__damage-reason">{damage}</div>
        </div>
      )}
      {(badge !== null || isRaw) && (
        <div className="card__raw" data-testid="card-badge">
          {badge ?? label}
        </div>
      )}
      {decision !== null && (
        <div className={`card__decision card__decision--${decision}`}>
          {decision === "keep" ? (
            <CheckIcon size={20} strokeWidth={3} />
          ) : decision === "delete" ? (
            <CrossIcon size={20} strokeWidth={3} />
          ) : (
            <StarIcon size={20} />
          )}
        </div>
      )}
      {!isBack && (
        <>
          <div className="card__stamp card__stamp--keep" style={{ opacity: power.keep }}>
            KEEP ↑
          </div>
          <div className="card__stamp card__stamp--delete" style={{ opacity: power.delete }}>
            DELETE ↓
          </div>
        </>
      )}
    </div>
  );
}
