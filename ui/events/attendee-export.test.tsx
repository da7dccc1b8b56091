import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import { AttendeeExport } from "./attendee-export";

afterEach(() => {
  cleanup();
  delete window.__TAVELO__;
});

const DOWNLOAD = "http://127.0.0.1:9/api/exports/abc?token=t";

describe("exporting the guest list", () => {
  it.each([
    ["", "", {}],
    ["ada", "checked_in", { search: "ada", status: "checked_in" }],
  ])("asks with search %j and status %j, then saves through the shell", async (search, status, filters) => {
    const sent = installFakeFetch((request) =>
      request.url === DOWNLOAD
        ? new Response("\uFEFFName\r\nAda\r\nBo\r\n", { status: 200 })
        : jsonAnswer(200, { url: DOWNLOAD, rows: 2, fileName: "gala-attendees.csv" }),
    );
    const shell = vi.fn().mockResolvedValue({ saved: true, fileName: "gala-attendees.csv" });
    window.__TAVELO__ = { invoke: shell };
    render(<AttendeeExport eventId={7} search={search} status={status} />);
    fireEvent.click(screen.getByRole("button", { name: "Export CSV" }));
    expect(await screen.findByText("Saved gala-attendees.csv")).toBeTruthy();
    expect(sent[0]?.method).toBe("POST");
    expect(sent[0]?.path).toBe("/api/events/7/attendees/export");
    expect(sentJson(sent[0])).toEqual(filters);
    expect(shell.mock.calls).toEqual([
      ["save_file", { suggestedName: "gala-attendees.csv", contents: "\uFEFFName\r\nAda\r\nBo\r\n" }],
    ]);
  });

  it("says the export failed and lets the organiser try again", async () => {
    installFakeFetch(() => jsonAnswer(404, { message: "Event not found" }));
    render(<AttendeeExport eventId={7} search="" status="" />);
    fireEvent.click(screen.getByRole("button", { name: "Export CSV" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Export failed: Event not found");
    expect(screen.getByRole("button", { name: "Export CSV" }).hasAttribute("disabled")).toBe(false);
  });

  it("stays quiet when the save dialog is closed", async () => {
    installFakeFetch((request) =>
      request.url === DOWNLOAD ? new Response("h\r\n", { status: 200 }) : jsonAnswer(200, { url: DOWNLOAD, rows: 0 }),
    );
    window.__TAVELO__ = { invoke: vi.fn().mockResolvedValue({ saved: false }) };
    render(<AttendeeExport eventId={7} search="" status="" />);
    fireEvent.click(screen.getByRole("button", { name: "Export CSV" }));
    await vi.waitFor(() =>
      expect(screen.getByRole("button", { name: "Export CSV" }).hasAttribute("disabled")).toBe(false),
    );
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
