// "Latest answer wins": a view that asks the backend again, or goes away, drops the answers
// of its earlier questions instead of showing them.

import { useEffect, useState } from "react";

export interface Turn {
  /** True while no later turn has started and the turns were not all dropped. */
  isLatest(): boolean;
  /** Hands the answer (or the failure) of `work` on only while this turn is the latest. */
  deliver<T>(
    work: Promise<T>,
    onAnswer: (value: T) => void,
    onFailure?: (error: unknown) => void,
  ): void;
}

export interface Turns {
  /** Starts a turn; every earlier one is stale from now on. */
  start(): Turn;
  /** Makes every turn started so far stale. */
  dropAll(): void;
}

export function createTurns(): Turns {
  let latest = 0;
  return {
    start() {
      latest += 1;
      const mine = latest;
      const isLatest = () => latest === mine;
      return {
        isLatest,
        deliver(work, onAnswer, onFailure) {
          work.then(
            (value) => {
              if (isLatest()) onAnswer(value);
            },
            (error: unknown) => {
              if (isLatest()) onFailure?.(error);
            },
          );
        },
      };
    },
    dropAll() {
      latest += 1;
    },
  };
}

/** Turns that all go stale when the component goes away. */
export function useLatestAnswer(): Turns {
  const [turns] = useState(createTurns);
  useEffect(() => () => turns.dropAll(), [turns]);
  return turns;
}
