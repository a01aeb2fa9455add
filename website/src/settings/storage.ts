// Where the page's settings are kept: its local storage, or none where the web view refuses it
// (the settings then hold for this run only).

export type SettingsStorage = Pick<Storage, "getItem" | "setItem"> | null;

export function browserStorage(): SettingsStorage {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}
