import type { NativeArgs } from "./native-bridge";

/**
 * Runs a shell command and answers its value, or null. Outside the shell, and on any failure of the
 * bridge or the command, it answers null: callers treat a missing token store as an empty one.
 */
export async function invokeNative(command: string, args?: NativeArgs): Promise<unknown> {
  try {
    // Loaded on demand so that the bridge client stays a chunk of its own.
    const bridge = await import("./native-bridge");
    if (!bridge.hasNativeBridge()) return null;
    return (await bridge.invoke(command, args ?? {})) ?? null;
  } catch {
    // Deliberately silent: a failing keyring must not stop the interface, only its persistence.
    return null;
  }
}
