// A fresh React root in the document for every test of a file, unmounted and removed after it.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach } from "vitest";

export interface DomRoot {
  container: HTMLDivElement;
  root: Root;
  /** Unmounts what is shown and starts a new root in the same container. */
  remount(): void;
}

export function freshDomRoot(): DomRoot {
  const view: DomRoot = {
    container: undefined as unknown as HTMLDivElement,
    root: undefined as unknown as Root,
    remount() {
      act(() => view.root.unmount());
      view.root = createRoot(view.container);
    },
  };
  beforeEach(() => {
    view.container = document.createElement("div");
    document.body.appendChild(view.container);
    view.root = createRoot(view.container);
  });
  afterEach(() => {
    act(() => view.root.unmount());
    view.container.remove();
  });
  return view;
}
