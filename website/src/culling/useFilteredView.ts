// The photos the workspace shows and moves through: the session's photos in the order chosen in
// the settings, narrowed by the filter bar's filters.

import { useCallback, useMemo, useRef, useState } from "react";
import {
  countFilters,
  filteredSequence,
  isFiltering,
  landingPosition,
  showAll,
  viewText,
  type FilterCounts,
  type PhotoFilter,
} from "../session/filters";
import { OrderCache } from "../session/order";
import type { Sequence } from "../session/sequence";
import { useSessionStore } from "../session/store";
import { useCullingSettings } from "../settings/cullingSettings";

export interface FilteredView {
  filter: PhotoFilter;
  filtering: boolean;
  /** The photos shown, in order. */
  sequence: Sequence;
  counts: FilterCounts;
  /** The filter lets no photo through: the stage says so instead of showing a card. */
  empty: boolean;
  /** The latest sequence, for handlers that run between renders. */
  latestSequence: () => Sequence;
  /** Chooses a filter: the current photo stays when it passes, else the nearest that does. */
  changeFilter: (next: PhotoFilter) => void;
  /** Puts back the filter a session saved, without saving it again. */
  restoreFilter: (saved: PhotoFilter) => void;
}

interface Chosen {
  generation: number;
  filter: PhotoFilter;
  /** The position left out although current: the filter chosen at it let nothing through. */
  hidden: number | null;
}

export function useFilteredView(saveView: (text: string) => void): FilteredView {
  const photos = useSessionStore((s) => s.photos);
  const index = useSessionStore((s) => s.index);
  const generation = useSessionStore((s) => s.generation);
  const mode = useCullingSettings((s) => s.order);
  const cache = useMemo(() => new OrderCache(), []);
  const order = useMemo(() => cache.get(photos, mode), [cache, photos, mode]);

  const [chosen, setChosen] = useState<Chosen>({ generation: -1, filter: showAll, hidden: null });
  const filter = chosen.generation === generation ? chosen.filter : showAll;
  const hidden = chosen.generation === generation ? chosen.hidden : null;
  const filtering = isFiltering(filter);
  // The current photo stays shown while it is current, whether it still passes or not.
  const pinned = filtering && index !== hidden ? index : null;
  const sequence = useMemo(
    () => filteredSequence(photos, order, filter, pinned),
    [photos, order, filter, pinned],
  );
  const counts = useMemo(() => countFilters(photos), [photos]);

  const latest = useRef(sequence);
  latest.current = sequence;

  const choose = useCallback(
    (next: PhotoFilter) => {
      const state = useSessionStore.getState();
      const order = cache.get(state.photos, useCullingSettings.getState().order);
      const landing = landingPosition(state.photos, order, next, state.index);
      setChosen({
        generation: state.generation,
        filter: next,
        hidden: landing === null ? state.index : null,
      });
      if (landing !== null && landing !== state.index) state.browse(landing);
    },
    [cache],
  );

  const changeFilter = useCallback(
    (next: PhotoFilter) => {
      choose(next);
      saveView(viewText(next));
    },
    [choose, saveView],
  );

  return {
    filter,
    filtering,
    sequence,
    counts,
    empty: filtering && sequence.positions.length === 0,
    latestSequence: useCallback(() => latest.current, []),
    changeFilter,
    restoreFilter: choose,
  };
}
