import { useEffect } from "react";
import { CullWorkspace } from "./culling/CullWorkspace";

// Files dropped outside a drop target must not make the web view navigate to them.
function useNoStrayDrops() {
  useEffect(() => {
    const stop = (event: DragEvent) => {
      if (!event.defaultPrevented) event.preventDefault();
    };
    window.addEventListener("dragover", stop);
    window.addEventListener("drop", stop);
    return () => {
      window.removeEventListener("dragover", stop);
      window.removeEventListener("drop", stop);
    };
  }, []);
}

// The page's root view: the culling workspace, which shows the start screen without photos.
export function App() {
  useNoStrayDrops();
  return (
    <main className="app" data-testid="app-root">
      <CullWorkspace />
    </main>
  );
}
