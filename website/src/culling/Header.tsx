// Workspace header: wordmark, new session, progress, counts and the screen buttons.

import { memo } from "react";
import { saveIndicatorText, shownIndicator, useSaveIndicator } from "../session/saveIndicator";
import { useSessionStore } from "../session/store";
import type { DecisionCounts } from "../session/types";
import { progressPercent } from "./format";
import { CheckIcon, CrossIcon, GearIcon, HouseIcon, StarIcon } from "./icons";
import { Wordmark } from "./Wordmark";

export interface HeaderProps {
  index: number;
  count: number;
  counts: DecisionCounts;
  /** While a filter is on: how many photos the session holds. */
  filteredFrom?: number | null;
  onNewSession: () => void;
  onOpenReview: () => void;
  onRequestFeature: () => void;
  onOpenSettings: () => void;
}

/** A small dot: saved, saving, or not saved (with the reason beside it in the delete colour). */
function SaveDot() {
  const saved = useSaveIndicator((s) => s.indicator);
  const sidecarNotice = useSessionStore(
    (s) => s.photos.find((p) => p.sidecarNotice)?.sidecarNotice ?? null,
  );
  const indicator = shownIndicator(saved, sidecarNotice);
  const text = saveIndicatorText(indicator);
  return (
    <span
      className={`ws-save ws-save--${indicator.kind}`}
      data-testid="save-indicator"
      data-state={indicator.kind}
      title={text}
      aria-label={text}
      role="status"
    >
      <span className="ws-save__dot" />
      {indicator.kind === "failed" && <span className="ws-save__reason">{text}</span>}
    </span>
  );
}

/** "3 / 41", and while a filter is on "3 / 41 · filtered from 600". */
export function counterText(index: number, count: number, filteredFrom: number | null): string {
  const place = `${Math.min(index + 1, count)} / ${count}`;
  return filteredFrom === null ? place : `${place} · filtered from ${filteredFrom}`;
}

function HeaderView(props: HeaderProps) {
  const { index, count, counts } = props;
  return (
    <header className="ws-header">
      <div className="ws-header__left">
        <Wordmark className="ws-header__wordmark" />
        <button
          type="button"
          className="ws-header__new"
          title="Open new folder"
          onClick={props.onNewSession}
        >
          <HouseIcon size={14} />
          New session
        </button>
        <SaveDot />
      </div>
      <div className="ws-header__middle">
        <div className="ws-progress">
          <div
            className="ws-progress__fill"
            data-testid="progress-fill"
            style={{ width: `${progressPercent(index, count)}%` }}
          />
        </div>
        <span className="ws-header__counter" data-testid="progress-counter">
          {counterText(index, count, props.filteredFrom ?? null)}
        </span>
      </div>
      <div className="ws-header__right">
        <div className="ws-header__counts" data-testid="header-counts">
          <span className="ws-count ws-count--star">
            <StarIcon size={12} />
            {counts.star}
          </span>
          <span className="ws-count ws-count--keep">
            <CheckIcon size={12} strokeWidth={3} />
            {counts.keep}
          </span>
          <span className="ws-count ws-count--del">
            <CrossIcon size={12} strokeWidth={3} />
            {counts.delete}
          </span>
        </div>
        <button type="button" className="ws-header__results" onClick={props.onOpenReview}>
          Results
        </button>
        <button type="button" className="ws-header__feature" onClick={props.onRequestFeature}>
          Request Feature
        </button>
        <button
          type="button"
          className="ws-header__settings"
          title="Settings"
          aria-label="Settings"
          onClick={props.onOpenSettings}
        >
          <GearIcon size={16} />
        </button>
      </div>
    </header>
  );
}

/** Renders again only when its props change: a key re-renders the stage, not the panels. */
export const Header = memo(HeaderView);
