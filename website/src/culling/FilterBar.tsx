// The filter bar above the photo list: one decision filter at a time, the fewest stars, and the
// colour labels, each with its count over the whole session. And what the stage shows when the
// filters let no photo through.

import { memo } from "react";
import {
  colorLabels,
  decisionFilters,
  maxStars,
  showAll,
  type FilterCounts,
  type PhotoFilter,
} from "../session/filters";
import type { ColorLabel } from "../session/types";
import "../styles/filters.css";

export interface FilterBarProps {
  filter: PhotoFilter;
  counts: FilterCounts;
  onChange: (next: PhotoFilter) => void;
}

const labelNames: Record<ColorLabel, string> = {
  red: "Red",
  yellow: "Yellow",
  green: "Green",
  blue: "Blue",
};

const starChoices = Array.from({ length: maxStars + 1 }, (_, stars) => stars);

/** "Any stars · 41", "3+ ★ · 12": a choice of the fewest stars with its count. */
export function starChoiceText(stars: number, count: number): string {
  return `${stars === 0 ? "Any stars" : `${stars}+ ★`} · ${count}`;
}

function toggled(labels: readonly ColorLabel[], label: ColorLabel): ColorLabel[] {
  const chosen = labels.includes(label);
  return colorLabels.filter((each) => (each === label ? !chosen : labels.includes(each)));
}

function FilterBarView({ filter, counts, onChange }: FilterBarProps) {
  return (
    <div className="ws-filters" data-testid="filter-bar">
      <div className="ws-filters__decisions" role="radiogroup" aria-label="Show">
        {decisionFilters.map(({ value, text }) => {
          const chosen = filter.decision === value;
          return (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={chosen}
              className={`ws-filter${chosen ? " is-chosen" : ""}`}
              data-testid={`filter-${value}`}
              onClick={() => onChange({ ...filter, decision: value })}
            >
              <span className="ws-filter__text">{text}</span>
              <span className="ws-filter__count">{counts.decision[value]}</span>
            </button>
          );
        })}
      </div>
      <div className="ws-filters__row">
        <select
          className="ws-filters__stars"
          aria-label="Minimum stars"
          data-testid="filter-stars"
          value={filter.minStars}
          onChange={(event) => onChange({ ...filter, minStars: Number(event.target.value) })}
        >
          {starChoices.map((stars) => (
            <option key={stars} value={stars}>
              {starChoiceText(stars, counts.atLeast[stars] ?? 0)}
            </option>
          ))}
        </select>
        <div className="ws-filters__labels" role="group" aria-label="Labels">
          {colorLabels.map((label) => {
            const chosen = filter.labels.includes(label);
            return (
              <button
                key={label}
                type="button"
                aria-pressed={chosen}
                aria-label={`${labelNames[label]} label`}
                title={`${labelNames[label]} label`}
                className={`ws-filter ws-filter--label${chosen ? " is-chosen" : ""}`}
                data-testid={`filter-label-${label}`}
                onClick={() => onChange({ ...filter, labels: toggled(filter.labels, label) })}
              >
                <span className={`ws-filter__dot ws-filter__dot--${label}`} />
                <span className="ws-filter__count">{counts.labels[label]}</span>
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
}

/** Renders again only when its props change: a key re-renders the stage, not the panels. */
export const FilterBar = memo(FilterBarView);

/** The stage when the filters let no photo through. */
export function FilterEmpty({ onShowAll }: { onShowAll: (next: PhotoFilter) => void }) {
  return (
    <section className="ws-stage" data-testid="stage">
      <div className="ws-end" data-testid="filter-empty" role="status">
        <div className="ws-end__title">No photos match the filters</div>
        <button type="button" className="ws-end__results" onClick={() => onShowAll(showAll)}>
          Show all photos
        </button>
      </div>
    </section>
  );
}
