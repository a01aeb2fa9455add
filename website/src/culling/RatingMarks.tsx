// How a photo's stars and colour label show in the caption, the photo list and the review
// lists, and how the stars and labels other tools left in its sidecar show beside them.

import { labelNames, starGlyphs, starsTitle } from "../session/ratings";
import { hintLabelColor, hintStars } from "../session/sidecars";
import type { ColorLabel, SidecarHint } from "../session/types";
import "../styles/ratings.css";

/** "★★★☆☆" with the empty stars faint; `compact` draws the filled ones alone; none: nothing. */
export function StarsMark({ stars, compact = false }: { stars: number; compact?: boolean }) {
  if (stars <= 0) return null;
  const { filled, empty } = starGlyphs(stars);
  const title = starsTitle(stars);
  return (
    <span
      className={`stars${compact ? " stars--compact" : ""}`}
      data-testid="stars"
      data-stars={stars}
      role="img"
      aria-label={title}
      title={title}
    >
      {filled}
      {!compact && empty !== "" && <span className="stars__empty">{empty}</span>}
    </span>
  );
}

/** A dot in the label's colour; nothing for none. */
export function LabelDot({ label }: { label: ColorLabel | null }) {
  if (label === null) return null;
  const title = `${labelNames[label]} label`;
  return (
    <span
      className={`label-dot label-dot--${label}`}
      data-testid="label-dot"
      data-label={label}
      role="img"
      aria-label={title}
      title={title}
    />
  );
}

/**
 * What another photo app left in the sidecar, faint beside the photo's own marks: its stars
 * where the photo has none of its own, its label as a ring where the photo has no label.
 */
export function HintMarks({
  hint,
  ownStars,
  ownLabel,
}: {
  hint: SidecarHint | null | undefined;
  ownStars: number;
  ownLabel: ColorLabel | null;
}) {
  const stars = ownStars > 0 ? 0 : hintStars(hint);
  const label = ownLabel !== null ? null : (hint?.label ?? null);
  const labelColor = hintLabelColor(hint);
  return (
    <>
      {stars > 0 && (
        <span
          className="stars stars--compact stars--hint"
          data-testid="stars-hint"
          title={`Rated ${starsTitle(stars)} in another photo app`}
        >
          {starGlyphs(stars).filled}
        </span>
      )}
      {label !== null && label !== "" && (
        <span
          className={`label-ring${labelColor ? ` label-ring--${labelColor}` : ""}`}
          data-testid="label-hint"
          title={`Labelled ${label} in another photo app`}
        />
      )}
    </>
  );
}
