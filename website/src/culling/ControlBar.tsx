// Control bar under the stage: caption, the seven buttons with their flashes, and hints.

import { memo } from "react";
import { labelOf, starsOf } from "../session/ratings";
import type { Photo } from "../session/types";
import { actions, controlBarOrder, type ActionName, type FlashId } from "./actions";
import { captionLine } from "./format";
import { LabelDot, StarsMark } from "./RatingMarks";

export interface ControlBarProps {
  photo: Photo;
  index: number;
  count: number;
  rotation: number;
  flashId: FlashId | null;
  run: (action: ActionName) => void;
  /**
   * The caption keeps a line for the photo's stars while any photo of the session has some, so
   * that the card keeps its size from one photo to the next.
   */
  starsLine?: boolean;
}

const iconSize = { action: 24, rotate: 20, nav: 20 } as const;

function ControlBarView(props: ControlBarProps) {
  const { photo, index, count, rotation, flashId, run, starsLine = false } = props;
  const shown = { index, count, zoomed: false, removed: Boolean(photo.removed) };
  return (
    <footer className="ws-controls" data-testid="control-bar">
      <div className="ws-caption">
        <div className="ws-caption__name">
          <LabelDot label={labelOf(photo)} />
          {photo.file.name}
        </div>
        <div className="ws-caption__line" data-testid="caption-line">
          {captionLine(photo, rotation, index, count)}
        </div>
        {starsLine && (
          <div className="ws-caption__stars" data-testid="caption-stars">
            <StarsMark stars={starsOf(photo)} />
          </div>
        )}
      </div>
      <div className="ws-buttons">
        {controlBarOrder.map((name) => {
          const action = actions[name];
          const button = action.button;
          if (!button) return null;
          const Icon = button.icon;
          return (
            <div key={button.id} className="ws-button-cell">
              {button.id === "prev" && <div className="ws-divider" />}
              <div className="ws-button-column">
                <button
                  type="button"
                  className={`ws-button ws-button--${button.kind} ws-button--${button.id}${
                    flashId === action.flash ? " ws-button--lit" : ""
                  }`}
                  data-testid={`button-${button.id}`}
                  aria-label={action.label}
                  disabled={action.dimmed?.(shown) ?? false}
                  onClick={() => run(name)}
                >
                  <Icon size={iconSize[button.kind]} strokeWidth={button.iconStrokeWidth} />
                </button>
                <span className="ws-button__label">{action.label}</span>
                <span className="ws-button__cap">{action.cap}</span>
              </div>
            </div>
          );
        })}
      </div>
      <div className="ws-hints">
        <span className="ws-hint">
          <span className="ws-hint__cap">{actions.previous.cap}</span>
          <span className="ws-hint__cap">{actions.next.cap}</span>
          Browse
        </span>
        <button type="button" className="ws-hint ws-hint--undo" onClick={() => run("undo")}>
          <span className="ws-hint__cap">{actions.undo.cap}</span> {actions.undo.label}
        </button>
        <span className="ws-hint ws-hint--faint">Scroll to zoom · Double-click</span>
      </div>
    </footer>
  );
}

/** Renders again only when its props change: a key re-renders the stage, not the panels. */
export const ControlBar = memo(ControlBarView);
