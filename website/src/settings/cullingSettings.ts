// The culling settings: where a decision moves the cursor ("After a decision") and the order
// of the photos ("Order"). Stored in the page's local storage; the workspace follows a change
// at once.

import { create } from "zustand";
import type { AfterDecision } from "../session/filters";
import type { PhotoOrder } from "../session/order";
import { browserStorage, type SettingsStorage } from "./storage";

export const AFTER_DECISION_KEY = "velmora-after-decision";
export const ORDER_KEY = "velmora-order";

export interface CullingSettings {
  afterDecision: AfterDecision;
  order: PhotoOrder;
}

export const defaultCullingSettings: CullingSettings = { afterDecision: "next", order: "name" };

export const afterDecisionChoices: readonly { value: AfterDecision; text: string }[] = [
  { value: "next", text: "Next photo" },
  { value: "undecided", text: "Next undecided" },
];

export const orderChoices: readonly { value: PhotoOrder; text: string }[] = [
  { value: "name", text: "File name" },
  { value: "capture", text: "Capture time" },
];

const storedAfterDecision: Record<AfterDecision, string> = {
  next: "next-photo",
  undecided: "next-undecided",
};
const storedOrder: Record<PhotoOrder, string> = { name: "file-name", capture: "capture-time" };

function stored<T extends string>(table: Record<T, string>, text: string | null, fallback: T): T {
  const found = (Object.keys(table) as T[]).find((value) => table[value] === text);
  return found ?? fallback;
}

/** The stored settings; anything unknown or unreadable gives the defaults. */
export function readCullingSettings(storage: SettingsStorage = browserStorage()): CullingSettings {
  try {
    return {
      afterDecision: stored(
        storedAfterDecision,
        storage?.getItem(AFTER_DECISION_KEY) ?? null,
        defaultCullingSettings.afterDecision,
      ),
      order: stored(storedOrder, storage?.getItem(ORDER_KEY) ?? null, defaultCullingSettings.order),
    };
  } catch {
    return defaultCullingSettings;
  }
}

/** Stores the settings; a storage failure leaves them for this run only. */
export function storeCullingSettings(
  settings: CullingSettings,
  storage: SettingsStorage = browserStorage(),
): void {
  try {
    storage?.setItem(AFTER_DECISION_KEY, storedAfterDecision[settings.afterDecision]);
    storage?.setItem(ORDER_KEY, storedOrder[settings.order]);
  } catch {
    // Not remembered.
  }
}

interface CullingSettingsStore extends CullingSettings {
  change(next: Partial<CullingSettings>): void;
  /** Reads the stored settings again (another window or a test changed them). */
  reload(): void;
}

export const useCullingSettings = create<CullingSettingsStore>()((set, get) => ({
  ...readCullingSettings(),
  change: (next) => {
    const { afterDecision, order } = { ...get(), ...next };
    storeCullingSettings({ afterDecision, order });
    set({ afterDecision, order });
  },
  reload: () => set(readCullingSettings()),
}));
