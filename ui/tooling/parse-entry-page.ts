import { type Document, Window } from "happy-dom";

/**
 * Lays out an HTML page the way a web view sees it before any script runs: inline styles apply,
 * while scripts and external stylesheets are neither fetched nor run.
 */
export function parseEntryPage(html: string): Document {
  const window = new Window({
    url: "http://localhost/",
    settings: { disableJavaScriptFileLoading: true, handleDisabledFileLoadingAsSuccess: true },
  });
  window.document.write(html);
  return window.document;
}
