import "./styles/fonts";
import "./styles/tokens.css";
import "./styles/base.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { post } from "./bridge/invoke";
import { underAutomation } from "./platform/automation";
import { sidecarNotices, startSidecarSync } from "./session/sidecars";
import { useSessionStore } from "./session/store";

// Decisions go to the photos' XMP sidecars (when the setting is on) for the window's lifetime.
startSidecarSync();

if (underAutomation) {
  // Lets the end-to-end tests reach the same call operation the views use, decide thousands of
  // photos in one step where the decisions are not what they test, and read the sidecar notices
  // and hints of the session as the views hold them.
  const hooks = window as unknown as {
    __velmoraInvoke: typeof post;
    __velmoraSession: typeof useSessionStore;
    __velmoraSidecars: () => unknown;
  };
  hooks.__velmoraInvoke = post;
  hooks.__velmoraSession = useSessionStore;
  hooks.__velmoraSidecars = () => {
    const { photos } = useSessionStore.getState();
    return {
      notices: sidecarNotices(photos),
      hints: photos.map((p) => p.sidecarHint ?? null),
    };
  };
}

const root = document.getElementById("root");
if (root) {
  // Rendering into #root replaces the loading placeholder.
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
