import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { warmUpTextStyles } from "./style/textStyleWarmUp";
import "./style/theme.css";
import "./style/frame.css";
import "./style/workspace.css";

createRoot(document.getElementById("root") as HTMLElement).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

warmUpTextStyles();
