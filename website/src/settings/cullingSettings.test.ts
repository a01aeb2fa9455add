import { beforeEach, describe, expect, it } from "vitest";
import {
  AFTER_DECISION_KEY,
  ORDER_KEY,
  readCullingSettings,
  storeCullingSettings,
  useCullingSettings,
} from "./cullingSettings";

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

const failing = {
  getItem: () => {
    throw new Error("denied");
  },
  setItem: () => {
    throw new Error("denied");
  },
};

describe("readCullingSettings", () => {
  it.each<[string, Record<string, string>, string, string]>([
    ["nothing stored: Next photo, File name", {}, "next", "name"],
    [
      "both stored",
      { [AFTER_DECISION_KEY]: "next-undecided", [ORDER_KEY]: "capture-time" },
      "undecided",
      "capture",
    ],
    [
      "unknown values: the defaults",
      { [AFTER_DECISION_KEY]: "undecided", [ORDER_KEY]: "date" },
      "next",
      "name",
    ],
  ])("%s", (_, stored, afterDecision, order) => {
    expect(readCullingSettings(memoryStorage(stored))).toEqual({ afterDecision, order });
  });

  it("gives the defaults when the storage cannot be read or there is none", () => {
    expect(readCullingSettings(failing)).toEqual({ afterDecision: "next", order: "name" });
    expect(readCullingSettings(null)).toEqual({ afterDecision: "next", order: "name" });
  });
});

describe("storeCullingSettings", () => {
  it("stores what reading gives back", () => {
    const storage = memoryStorage();
    storeCullingSettings({ afterDecision: "undecided", order: "capture" }, storage);
    expect(readCullingSettings(storage)).toEqual({ afterDecision: "undecided", order: "capture" });
    storeCullingSettings({ afterDecision: "next", order: "name" }, storage);
    expect(readCullingSettings(storage)).toEqual({ afterDecision: "next", order: "name" });
  });

  it("leaves a storage that refuses without failing", () => {
    expect(() =>
      storeCullingSettings({ afterDecision: "next", order: "name" }, failing),
    ).not.toThrow();
  });
});

describe("useCullingSettings", () => {
  beforeEach(() => {
    globalThis.localStorage?.clear();
  });

  it("changes one setting, keeps the other, and stores both in the page's storage", () => {
    const storage = memoryStorage();
    Object.defineProperty(globalThis, "window", {
      value: { localStorage: storage },
      configurable: true,
    });
    try {
      useCullingSettings.getState().reload();
      useCullingSettings.getState().change({ order: "capture" });
      expect(useCullingSettings.getState()).toMatchObject({
        afterDecision: "next",
        order: "capture",
      });
      useCullingSettings.getState().change({ afterDecision: "undecided" });
      expect(storage.items.get(ORDER_KEY)).toBe("capture-time");
      expect(storage.items.get(AFTER_DECISION_KEY)).toBe("next-undecided");
      useCullingSettings.setState({ afterDecision: "next", order: "name" });
      useCullingSettings.getState().reload();
      expect(useCullingSettings.getState()).toMatchObject({
        afterDecision: "undecided",
        order: "capture",
      });
    } finally {
      Reflect.deleteProperty(globalThis, "window");
    }
  });
});
