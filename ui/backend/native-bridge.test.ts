import { afterEach, describe, expect, it, vi } from "vitest";
import { hasNativeBridge, invoke, NativeBridgeError } from "./native-bridge";

afterEach(() => {
  delete window.__TAVELO__;
});

describe("the native bridge client", () => {
  it("rejects clearly, naming the command, when the interface runs outside the shell", async () => {
    expect(hasNativeBridge()).toBe(false);
    const call = invoke("get_token", { key: "accessToken" });
    await expect(call).rejects.toBeInstanceOf(NativeBridgeError);
    await expect(call).rejects.toThrow(
      'Native command "get_token" is unavailable: the interface is not running inside the Tavelo shell',
    );
  });

  it("treats a global without an invoke function as no bridge", async () => {
    window.__TAVELO__ = {} as never;
    expect(hasNativeBridge()).toBe(false);
    await expect(invoke("process_restart")).rejects.toBeInstanceOf(NativeBridgeError);
  });

  it("sends the command with its arguments and answers null for nothing", async () => {
    const shell = vi.fn().mockResolvedValueOnce("token-value").mockResolvedValueOnce(undefined);
    window.__TAVELO__ = { invoke: shell };

    expect(hasNativeBridge()).toBe(true);
    await expect(invoke("get_token", { key: "accessToken" })).resolves.toBe("token-value");
    await expect(invoke("clear_tokens")).resolves.toBeNull();
    expect(shell.mock.calls).toEqual([
      ["get_token", { key: "accessToken" }],
      ["clear_tokens", {}],
    ]);
  });

  it.each([
    ["an Error from the command", new Error("missing argument `key`"), "missing argument `key`"],
    ["a bare text", "command not granted", "command not granted"],
  ])("passes on %s as a readable error", async (_, rejection, message) => {
    // The shell is not ours to trust: a rejection that is not an Error must still come out as one.
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
    window.__TAVELO__ = { invoke: () => Promise.reject(rejection) };
    await expect(invoke("store_token", {})).rejects.toThrow(message);
    await expect(invoke("store_token", {})).rejects.toBeInstanceOf(Error);
  });
});
