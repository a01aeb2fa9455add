// Escape closes what is open on top: a confirmation before the dialog it sits in, a dialog
// before the window behind it. Each open layer registers its Cancel; the newest one runs.

import { useEffect, useRef } from "react";

const layers: { cancel: () => void }[] = [];

function onKeyDown(event: KeyboardEvent): void {
  const top = layers[layers.length - 1];
  if (event.key !== "Escape" || top === undefined) return;
  // Handled here only: the workspace's own Escape (leaving the zoom, on the window's bubbling
  // phase) is not run as well.
  event.preventDefault();
  event.stopPropagation();
  top.cancel();
}

let listening = false;

function listen(): void {
  if (listening || typeof window === "undefined") return;
  window.addEventListener("keydown", onKeyDown, true);
  listening = true;
}

/** While `active`, Escape runs `onEscape`, unless a layer opened later is still open. */
export function useEscape(onEscape: () => void, active = true): void {
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useEffect(() => {
    if (!active) return;
    listen();
    const layer = { cancel: () => latest.current() };
    layers.push(layer);
    return () => {
      const at = layers.indexOf(layer);
      if (at >= 0) layers.splice(at, 1);
    };
  }, [active]);
}
