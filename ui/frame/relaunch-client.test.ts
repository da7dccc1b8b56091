import { afterEach, describe, expect, it, vi } from "vitest";
import { relaunch } from "./relaunch-client";

afterEach(() => {
  delete window.__TAVELO__;
});

describe("the relaunch client", () => {
  it("asks the process controller to restart", async () => {
    const shell = vi.fn(() => Promise.resolve(null));
    window.__TAVELO__ = { invoke: shell };
    await relaunch();
    expect(shell).toHaveBeenCalledWith("process_restart", {});
  });

  it("rejects outside the shell, so a caller can keep its restart button", async () => {
    await expect(relaunch()).rejects.toThrow(/not running inside the Tavelo shell/);
  });
});
