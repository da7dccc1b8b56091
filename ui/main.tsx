import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./frame/app-root";
import "./frame/styles.css";

const container = document.getElementById("root");
if (container === null) throw new Error('The entry page has no element with id "root"');

// Rendering into #root replaces the start-up placeholder that index.html paints.
createRoot(container).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
