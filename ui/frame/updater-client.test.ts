import { afterEach, describe, expect, it, vi } from "vitest";
import { check, downloadAndInstall } from "./updater-client";

afterEach(() => {
  delete window.__TAVELO__;
});

function fakeShell(answer: unknown) {
  const shell = vi.fn((_command: string, _args: unknown) => Promise.resolve(answer));
  window.__TAVELO__ = { invoke: shell };
  return shell;
}

const manifest = { version: "1.2.0", pub_date: "2025-03-01T10:00:00Z", url: "https://x/a.tar.gz", signature: "c2ln" };

describe("the updater client", () => {
  it("answers null when the shell finds no update", async () => {
    const shell = fakeShell(null);
    await expect(check()).resolves.toBeNull();
    expect(shell).toHaveBeenCalledWith("updater_check", {});
  });

  it.each([
    ["body", { body: "Faster start." }],
    ["notes", { notes: "Faster start." }],
  ])("turns the shell's answer into an update handle (notes as %s)", async (_, notes) => {
    fakeShell({ version: "1.2.0", currentVersion: "1.0.0", date: manifest.pub_date, rawJson: manifest, ...notes });
    await expect(check()).resolves.toEqual({
      version: "1.2.0",
      currentVersion: "1.0.0",
      date: "2025-03-01T10:00:00Z",
      body: "Faster start.",
      rawJson: manifest,
    });
  });

  it("leaves the optional fields empty when the release has none", async () => {
    fakeShell({ version: "1.2.0", currentVersion: "1.0.0" });
    await expect(check()).resolves.toEqual({
      version: "1.2.0",
      currentVersion: "1.0.0",
      date: null,
      body: null,
      rawJson: {},
    });
  });

  it.each([
    ["a text", "1.2.0"],
    ["a list", ["1.2.0"]],
    ["an update without a version", { currentVersion: "1.0.0" }],
    ["an update with an empty version", { version: "", currentVersion: "1.0.0" }],
  ])("fails the check when the shell answers %s", async (_, answer) => {
    fakeShell(answer);
    await expect(check()).rejects.toThrow(/updater_check answered/);
  });

  it("fails the check outside the shell", async () => {
    await expect(check()).rejects.toThrow(/not running inside the Tavelo shell/);
  });

  it("installs the release that the check found", async () => {
    const shell = fakeShell({ version: "1.2.0", currentVersion: "1.0.0" });
    const update = await check();
    if (update === null) throw new Error("expected an update");

    shell.mockResolvedValueOnce(null);
    await expect(downloadAndInstall(update)).resolves.toBeUndefined();
    expect(shell).toHaveBeenLastCalledWith("updater_download_and_install", { version: "1.2.0" });
  });

  it("passes on an install failure", async () => {
    window.__TAVELO__ = { invoke: () => Promise.reject(new Error("Failed to move the new app into place")) };
    const update = { version: "1.2.0", currentVersion: "1.0.0", date: null, body: null, rawJson: {} };
    await expect(downloadAndInstall(update)).rejects.toThrow("Failed to move the new app into place");
  });
});
