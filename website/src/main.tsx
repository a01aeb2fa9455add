import "./styles/fonts";
import "./styles/tokens.css";
import "./styles/base.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { post } from "./bridge/invoke";
import { underAutomation } from "./platform/automation";
import { useSessionStore } from "./session/store";

if (underAutomation) {
  // Lets the end-to-end tests reach the same call operation the views use, and decide
  // thousands of photos in one step where the decisions are not what they test.
  const hooks = window as unknown as {
    __velmoraInvoke: typeof post;
    __velmoraSession: typeof useSessionStore;
  };
  hooks.__velmoraInvoke = post;
  hooks.__velmoraSession = useSessionStore;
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
