/** Starts the interface afresh from its entry page, as at launch: the session restore runs again. */
export function reloadInterface(): void {
  window.location.reload();
}
