/** Restarts the application through the shell's process controller. Loaded on first use only. */
export async function relaunch(): Promise<void> {
  const { invoke } = await import("../backend/native-bridge");
  await invoke("process_restart");
}
