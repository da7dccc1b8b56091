/** Stands in for the shell's command bridge with an in-memory token store. */
import { onTestFinished, vi } from "vitest";

export interface FakeKeyring {
  readonly store: Map<string, string>;
  /** Every command in the order the interface sent it. */
  readonly calls: Array<{ command: string; args: unknown }>;
  /** When set, every command rejects with this text, as a locked keyring would. */
  failWith: string | undefined;
}

export function installFakeKeyring(initial: Record<string, string> = {}): FakeKeyring {
  const keyring: FakeKeyring = { store: new Map(Object.entries(initial)), calls: [], failWith: undefined };
  const answer = (command: string, args: Record<string, unknown>): unknown => {
    keyring.calls.push({ command, args });
    if (keyring.failWith !== undefined) throw new Error(keyring.failWith);
    switch (command) {
      case "store_token":
        keyring.store.set(String(args["key"]), String(args["value"]));
        return null;
      case "get_token":
        return keyring.store.get(String(args["key"])) ?? null;
      case "clear_tokens":
        keyring.store.clear();
        return null;
      default:
        throw new Error(`Unknown command ${command}`);
    }
  };
  // As the shell's bridge does, a failing command rejects rather than throwing at the call.
  const invoke = (command: string, args: Record<string, unknown> = {}) =>
    new Promise<unknown>((resolve) => resolve(answer(command, args)));
  if (typeof window === "undefined") {
    // A Node test environment has no window at all: give it one that holds only the bridge.
    vi.stubGlobal("window", { __TAVELO__: { invoke } });
  } else {
    window.__TAVELO__ = { invoke };
    onTestFinished(() => {
      delete window.__TAVELO__;
    });
  }
  return keyring;
}
