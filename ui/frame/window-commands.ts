/** Window moves the shell performs for the page; outside the shell they do nothing. */
import { invokeNative } from "../backend/index";

export function startWindowDrag(): void {
  void invokeNative("window_start_dragging");
}

export function toggleWindowMaximize(): void {
  void invokeNative("window_toggle_maximize");
}
