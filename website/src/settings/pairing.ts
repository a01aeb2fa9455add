// Whether a RAW file and its JPEG (or HEIC) make one photo: stored under `velmora-pair-raw`,
// read when a folder or files are opened, so a change applies to the next culling session.

export const PAIR_KEY = "velmora-pair-raw";

export type PairStorage = Pick<Storage, "getItem" | "setItem"> | null;

function browserStorage(): PairStorage {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** A choice the storage refused, kept for the rest of this run. */
let unstored: boolean | null = null;

/** On unless stored off; storage that cannot be read leaves it on. */
export function readPairSetting(storage: PairStorage = browserStorage()): boolean {
  if (unstored !== null) return unstored;
  try {
    return storage?.getItem(PAIR_KEY) !== "off";
  } catch {
    return true;
  }
}

/** Stores the setting; when the storage refuses, it holds for this run only. */
export function storePairSetting(on: boolean, storage: PairStorage = browserStorage()): void {
  try {
    if (!storage) throw new Error("no storage");
    storage.setItem(PAIR_KEY, on ? "on" : "off");
    unstored = null;
  } catch {
    unstored = on;
  }
}
