import { afterEach, describe, expect, it, vi } from "vitest";
import { openExternal } from "./open-external";

afterEach(() => {
  delete window.__TAVELO__;
});

describe("opening an outside address", () => {
  it.each(["https://tavelo.app/help", "mailto:support@tavelo.app?subject=Bug%20Report"])(
    "hands %s to the shell and opens no window inside the shell",
    async (url) => {
      const shell = vi.fn().mockResolvedValue(null);
      window.__TAVELO__ = { invoke: shell };
      const open = vi.spyOn(window, "open").mockReturnValue(null);
      await openExternal(url);
      expect(shell.mock.calls).toEqual([["open_url", { url }]]);
      expect(open).not.toHaveBeenCalled();
    },
  );

  it("passes on the shell's refusal", async () => {
    window.__TAVELO__ = { invoke: vi.fn().mockRejectedValue(new Error("`open_url` opens only http, https")) };
    await expect(openExternal("ftp://x")).rejects.toThrow("`open_url` opens only http, https");
  });

  it("opens a new window without an opener in a plain browser", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openExternal("https://tavelo.app/terms");
    expect(open.mock.calls).toEqual([["https://tavelo.app/terms", "_blank", "noopener"]]);
  });
});
