import { describe, expect, it } from "vitest";
import { applyTheme, nextTheme, readStoredTheme, THEME_KEY, type ThemeHost } from "./theme";

function host(stored: string | null, failing = false) {
  const store = new Map<string, string>();
  if (stored !== null) store.set(THEME_KEY, stored);
  const attrs = new Map<string, string>();
  const h: ThemeHost = {
    storage: {
      getItem: (k) => {
        if (failing) throw new Error("denied");
        return store.get(k) ?? null;
      },
      setItem: (k, v) => {
        if (failing) throw new Error("denied");
        store.set(k, v);
      },
    },
    root: {
      setAttribute: (k, v) => void attrs.set(k, v),
      removeAttribute: (k) => void attrs.delete(k),
    },
  };
  return { h, store, attrs };
}

describe("theme", () => {
  it.each([
    [null, "dark"],
    ["light", "light"],
    ["dark", "dark"],
    ["sepia", "dark"],
  ])("stored %s reads %s", (stored, theme) => {
    expect(readStoredTheme(host(stored).h)).toBe(theme);
  });

  it("unreadable storage reads dark", () => {
    expect(readStoredTheme(host("light", true).h)).toBe("dark");
  });

  it("light sets the attribute and stores; dark removes it and stores", () => {
    const { h, store, attrs } = host(null);
    applyTheme("light", h);
    expect(attrs.get("data-theme")).toBe("light");
    expect(store.get(THEME_KEY)).toBe("light");
    applyTheme("dark", h);
    expect(attrs.has("data-theme")).toBe(false);
    expect(store.get(THEME_KEY)).toBe("dark");
  });

  it("a failing storage still changes the theme", () => {
    const { h, attrs } = host(null, true);
    applyTheme("light", h);
    expect(attrs.get("data-theme")).toBe("light");
  });

  it("a stored odd value toggles to light first", () => {
    expect(nextTheme(readStoredTheme(host("sepia").h))).toBe("light");
  });
});
