import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { badgePalette } from "../frame/badges";
import { appQueryCache } from "../frame/query-cache";
import { AttendeesTab, initialsOf, statusLabel } from "./event-attendees-tab";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const guest = (id: number, extra: Record<string, unknown> = {}) => ({
  id,
  firstName: `Guest${id}`,
  lastName: "Lane",
  status: "confirmed",
  createdAt: new Date().toISOString(),
  ...extra,
});

function showTab(handler: (request: RecordedRequest) => Response) {
  const sent = installFakeFetch(handler);
  render(
    <QueryClientProvider client={appQueryCache}>
      <AttendeesTab eventId={7} />
    </QueryClientProvider>,
  );
  return sent;
}

const lastPath = (sent: RecordedRequest[]) => sent.at(-1)?.path;

describe("attendee texts", () => {
  it.each([
    ["checked_in", "Checked In"],
    ["no_show", "No Show"],
    ["cancelled_attendee", "Cancelled Attendee"],
    ["pending", "Pending"],
  ])("labels %s as %s", (status, label) => {
    expect(statusLabel(status)).toBe(label);
  });

  it("takes one upper-cased letter from each name that is present", () => {
    expect(initialsOf({ firstName: "ada", lastName: "lovelace" })).toBe("AL");
    expect(initialsOf({ firstName: "Ada", lastName: null })).toBe("A");
    expect(initialsOf({})).toBe("");
  });
});

describe("the attendees tab", () => {
  it("shows the rows, the statistics, tags and a red No Show badge", async () => {
    const sent = showTab(() =>
      jsonAnswer(200, {
        attendees: [
          guest(1, { userName: "g1", tags: ["VIP", "Plus One"] }),
          guest(2, { lastName: null, status: "no_show" }),
        ],
        total: 2,
        hasNext: false,
        statistics: { totalAttendees: 2, signedUpAttendees: 0, checkedInAttendees: 5, pendingAttendees: 1 },
      }),
    );
    expect(await screen.findByText("Guest1 Lane")).toBeDefined();
    expect(lastPath(sent)).toBe("/api/events/7/attendees?page=1&limit=30");
    expect(screen.getByText("2 total")).toBeDefined();
    expect(screen.getByText("@g1")).toBeDefined();
    expect(screen.getByText("VIP")).toBeDefined();
    expect(screen.getByText("Guest2")).toBeDefined();
    expect(screen.getByText("G")).toBeDefined();
    expect(screen.getByText("No Show").getAttribute("style")).toContain(badgePalette.red.tint);
    expect(document.querySelector('[data-stat="Checked In"]')?.textContent).toBe("5");
    expect(document.querySelector('[data-stat="Verified"]')?.textContent).toBe("0");
    expect(screen.getAllByText("Just now")).toHaveLength(2);
    expect(screen.queryByRole("navigation", { name: "Pages" })).toBeNull();
  });

  it("pages only past 30 and follows hasNext; a filter or a search returns to page 1", async () => {
    const sent = showTab((request) => {
      const page = Number(new URL(request.url).searchParams.get("page"));
      return jsonAnswer(200, { attendees: [guest(page)], total: 95, hasNext: page < 3 });
    });
    const next = await screen.findByRole("button", { name: "Next page" });
    expect(screen.getByRole("button", { name: "Previous page" })).toHaveProperty("disabled", true);
    fireEvent.click(next);
    await screen.findByText("Guest2 Lane");
    fireEvent.click(screen.getByRole("button", { name: "Next page" }));
    await screen.findByText("Guest3 Lane");
    expect(screen.getByText("Page 3")).toBeDefined();
    expect(screen.getByRole("button", { name: "Next page" })).toHaveProperty("disabled", true);

    fireEvent.click(screen.getByRole("button", { name: "Checked In" }));
    await waitFor(() => expect(lastPath(sent)).toBe("/api/events/7/attendees?page=1&limit=30&status=checked_in"));
    expect(await screen.findByText("Page 1")).toBeDefined();

    fireEvent.change(screen.getByRole("searchbox", { name: "Search attendees" }), { target: { value: "lane" } });
    expect(lastPath(sent)).toBe("/api/events/7/attendees?page=1&limit=30&status=checked_in");
    fireEvent.submit(screen.getByRole("search"));
    await waitFor(() =>
      expect(lastPath(sent)).toBe("/api/events/7/attendees?page=1&limit=30&search=lane&status=checked_in"),
    );
    fireEvent.click(screen.getByRole("button", { name: "All" }));
    fireEvent.change(screen.getByRole("searchbox", { name: "Search attendees" }), { target: { value: "" } });
    fireEvent.submit(screen.getByRole("search"));
    // Back to the first request's key: answered from the cache, no search and no status sent.
    await screen.findByText("Guest1 Lane");
    expect(sent.every((request) => !request.path.includes("search=&"))).toBe(true);
  });

  it("shows no paging bar for exactly 30 matches", async () => {
    showTab(() => jsonAnswer(200, { attendees: [guest(1)], total: 30, hasNext: false }));
    await screen.findByText("Guest1 Lane");
    expect(screen.queryByRole("button", { name: "Next page" })).toBeNull();
  });

  it("falls back to 0 total and No attendees when the list cannot be loaded", async () => {
    showTab(() => jsonAnswer(500, { message: "down" }));
    expect(await screen.findByText("No attendees", {}, { timeout: 5_000 })).toBeDefined();
    expect(screen.getByText("0 total")).toBeDefined();
    expect(document.querySelector("[data-stat]")).toBeNull();
  });
});
