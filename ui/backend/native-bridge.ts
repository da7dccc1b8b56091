/**
 * Client of the shell's command bridge. The shell injects `window.__TAVELO__` before any page
 * script runs; in an ordinary browser it is absent and every call rejects.
 * Loaded on first use only (dynamic import), so the browser path never pays for it.
 */

/** Named arguments of a native command, sent as one JSON object. */
export type NativeArgs = Readonly<Record<string, unknown>>;

export interface NativeBridge {
  invoke(command: string, args: NativeArgs): Promise<unknown>;
}

declare global {
  interface Window {
    __TAVELO__?: NativeBridge;
  }
}

export class NativeBridgeError extends Error {
  override name = "NativeBridgeError";
}

function bridge(): NativeBridge | undefined {
  if (typeof window === "undefined") return undefined;
  const candidate = window.__TAVELO__;
  return typeof candidate?.invoke === "function" ? candidate : undefined;
}

export function hasNativeBridge(): boolean {
  return bridge() !== undefined;
}

/**
 * Runs a native command and answers its value (null when it answers nothing). Rejects with the
 * command's own error text, or with a NativeBridgeError outside the shell.
 */
export async function invoke<T = unknown>(command: string, args: NativeArgs = {}): Promise<T> {
  const native = bridge();
  if (native === undefined) {
    throw new NativeBridgeError(
      `Native command "${command}" is unavailable: the interface is not running inside the Tavelo shell`,
    );
  }
  let value: unknown;
  try {
    value = await native.invoke(command, args);
  } catch (failure) {
    // The shell rejects with an Error carrying the command's text; keep anything else readable too.
    throw failure instanceof Error ? failure : new NativeBridgeError(String(failure));
  }
  return (value ?? null) as T;
}
