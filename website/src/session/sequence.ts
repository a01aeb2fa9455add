// The photos the user moves through, in the order shown: positions into the session's photos
// with each one's rank, so that moving, counting and loading ahead work on what is shown.

export interface Sequence {
  /** Positions into the session's photos, in the order shown. */
  readonly positions: readonly number[];
  /** How many photos the session holds; the position past the last photo (the end). */
  readonly total: number;
  /** The rank of `position`: `positions.length` for the end, -1 for a photo not shown. */
  rankOf(position: number): number;
  /** The position at `rank`: the end (`total`) past the last one. */
  positionAt(rank: number): number;
}

export function sequenceOf(positions: readonly number[], total: number): Sequence {
  const ranks = new Int32Array(total).fill(-1);
  positions.forEach((position, rank) => {
    ranks[position] = rank;
  });
  return {
    positions,
    total,
    rankOf: (position) => (position === total ? positions.length : (ranks[position] ?? -1)),
    positionAt: (rank) => (rank >= 0 && rank < positions.length ? positions[rank]! : total),
  };
}

/** Every photo in the session's own order. */
export function wholeSequence(total: number): Sequence {
  return sequenceOf(identity(total), total);
}

export function identity(total: number): number[] {
  const positions = new Array<number>(total);
  for (let i = 0; i < total; i++) positions[i] = i;
  return positions;
}
