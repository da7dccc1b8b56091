import { afterEach, describe, expect, it, vi } from "vitest";
import { saveTextFile } from "./save-file";

afterEach(() => {
  delete window.__TAVELO__;
  vi.restoreAllMocks();
});

describe("saving a file the interface made", () => {
  it.each([
    [
      { saved: true, fileName: "mine.csv" },
      { saved: true, fileName: "mine.csv" },
    ],
    [{ saved: false }, { saved: false }],
  ])("asks the shell's save dialog and reports %j", async (answer, outcome) => {
    const shell = vi.fn().mockResolvedValue(answer);
    window.__TAVELO__ = { invoke: shell };
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click");
    await expect(saveTextFile("gala-attendees.csv", "a,b\r\n")).resolves.toEqual(outcome);
    expect(shell.mock.calls).toEqual([["save_file", { suggestedName: "gala-attendees.csv", contents: "a,b\r\n" }]]);
    expect(click).not.toHaveBeenCalled();
  });

  it("passes on the shell's failure", async () => {
    window.__TAVELO__ = { invoke: vi.fn().mockRejectedValue(new Error("the file could not be written")) };
    await expect(saveTextFile("x.csv", "x")).rejects.toThrow("the file could not be written");
  });

  it("uses the browser's download outside the shell", async () => {
    const made: Blob[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => {
      made.push(blob);
      return "blob:export";
    });
    URL.revokeObjectURL = vi.fn();
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
    await expect(saveTextFile("guests.csv", "Zoë\r\n")).resolves.toEqual({ saved: true, fileName: "guests.csv" });
    expect(clicked.map((link) => [link.download, link.href])).toEqual([["guests.csv", "blob:export"]]);
    expect(made[0]?.type).toBe("text/csv;charset=utf-8");
    expect(await made[0]?.text()).toBe("Zoë\r\n");
    expect(document.querySelector("a[download]")).toBeNull();
  });
});
