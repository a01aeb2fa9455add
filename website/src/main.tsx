import "./styles/fonts";
import "./styles/tokens.css";
import "./styles/base.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { invoke } from "./bridge/invoke";

// Lets the end-to-end tests reach the same call operation the views use.
(window as unknown as { __velmoraInvoke: typeof invoke }).__velmoraInvoke = invoke;

const root = document.getElementById("root");
if (root) {
  // Rendering into #root replaces the loading placeholder.
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
