import "./styles/fonts";
import "./styles/tokens.css";
import "./styles/base.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { post } from "./bridge/invoke";
import { underAutomation } from "./platform/automation";

if (underAutomation) {
  // Lets the end-to-end tests reach the same call operation the views use.
  (window as unknown as { __velmoraInvoke: typeof post }).__velmoraInvoke = post;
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
