/**
 * Opens an address that is not the app's own (a web page, a new e-mail) in the system's handler.
 * Inside the shell that is its `open_url` command, since the window shows only the app's own
 * pages; in a plain browser a new window does the same.
 */

const loadBridge = () => import("../backend/native-bridge");

const OPEN_URL_COMMAND = "open_url";

/** Resolves once the page or mail is handed over; rejects with the shell's reason when it refuses. */
export async function openExternal(url: string): Promise<void> {
  const bridge = await loadBridge();
  if (bridge.hasNativeBridge()) {
    await bridge.invoke(OPEN_URL_COMMAND, { url });
    return;
  }
  // noopener: the opened page gets no handle on this window.
  window.open(url, "_blank", "noopener");
}
