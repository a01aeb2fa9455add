// The XMP sidecar settings: stored in the page's local storage, read again at every write.

import { browserStorage, type SettingsStorage } from "./storage";

export const SIDECARS_KEY = "velmora-xmp-sidecars";
export const SIDECAR_NAME_KEY = "velmora-xmp-sidecar-name";

/** How a new sidecar is named: "IMG_0001.xmp" or "IMG_0001.CR2.xmp". */
export type SidecarName = "IMG_0001.xmp" | "IMG_0001.CR2.xmp";

export interface SidecarSettings {
  /** "Write XMP sidecars": off unless turned on. */
  write: boolean;
  name: SidecarName;
}

export function readSidecarSettings(storage: SettingsStorage = browserStorage()): SidecarSettings {
  try {
    return {
      write: storage?.getItem(SIDECARS_KEY) === "on",
      name:
        storage?.getItem(SIDECAR_NAME_KEY) === "IMG_0001.CR2.xmp"
          ? "IMG_0001.CR2.xmp"
          : "IMG_0001.xmp",
    };
  } catch {
    return { write: false, name: "IMG_0001.xmp" };
  }
}

/** Stores the settings; a storage failure leaves them for this run only. */
export function storeSidecarSettings(
  settings: SidecarSettings,
  storage: SettingsStorage = browserStorage(),
): void {
  try {
    storage?.setItem(SIDECARS_KEY, settings.write ? "on" : "off");
    storage?.setItem(SIDECAR_NAME_KEY, settings.name);
  } catch {
    // Not remembered.
  }
}
