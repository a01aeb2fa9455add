// The colour theme: stored under `velmora-theme`, expressed by the root's data-theme.

export type Theme = "dark" | "light";

export const THEME_KEY = "velmora-theme";

export interface ThemeHost {
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  root: Pick<HTMLElement, "setAttribute" | "removeAttribute">;
}

function browserHost(): ThemeHost {
  let storage: ThemeHost["storage"];
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  return { storage, root: document.documentElement };
}

/** "light" when stored so; anything else, or storage that cannot be read, is dark. */
export function readStoredTheme(host: ThemeHost = browserHost()): Theme {
  try {
    return host.storage?.getItem(THEME_KEY) === "light" ? "light" : "dark";
  } catch {
    return "dark";
  }
}

/** Applies the theme at once and stores it; a storage failure leaves it for this run only. */
export function applyTheme(theme: Theme, host: ThemeHost = browserHost()): void {
  if (theme === "light") host.root.setAttribute("data-theme", "light");
  else host.root.removeAttribute("data-theme");
  try {
    host.storage?.setItem(THEME_KEY, theme);
  } catch {
    // Not remembered; the theme has still changed for the running window.
  }
}

export function nextTheme(theme: Theme): Theme {
  return theme === "dark" ? "light" : "dark";
}
