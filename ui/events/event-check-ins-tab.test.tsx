import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { badgePalette } from "../frame/badges";
import { appQueryCache } from "../frame/query-cache";
import { AttendeesTab } from "./event-attendees-tab";
import { CheckInsTab } from "./event-check-ins-tab";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

function showTab(handler: (request: RecordedRequest) => Response, tab = <CheckInsTab eventId={7} />) {
  const sent = installFakeFetch(handler);
  const view = render(<QueryClientProvider client={appQueryCache}>{tab}</QueryClientProvider>);
  return { sent, view };
}

const admitted = {
  attendees: [
    { id: 1, firstName: "Ada", lastName: "Lane", status: "checked_in", checkedInAt: new Date().toISOString() },
    { id: 2, firstName: "Bo", lastName: "Reed", status: "checked_in" },
  ],
  total: 45,
  hasNext: true,
};

describe("the check-ins tab", () => {
  it("lists the first page of checked-in guests without paging", async () => {
    const { sent } = showTab(() => jsonAnswer(200, admitted));
    expect(await screen.findByText("Ada Lane")).toBeDefined();
    expect(sent.map((request) => request.path)).toEqual(["/api/events/7/attendees?page=1&limit=30&status=checked_in"]);
    expect(screen.getByText("Just now")).toBeDefined();
    expect(screen.getByText("Not checked in")).toBeDefined();
    expect(screen.getByText("BR")).toBeDefined();
    expect(screen.getAllByText("checked in")[0]?.getAttribute("style")).toContain(badgePalette.emerald.tint);
    expect(screen.queryByRole("button", { name: "Next page" })).toBeNull();
  });

  it("asks for the rejected guests under Denied and names the empty list after the choice", async () => {
    const { sent } = showTab((request) =>
      request.path.endsWith("status=rejected")
        ? jsonAnswer(200, { attendees: [], total: 0 })
        : jsonAnswer(200, admitted),
    );
    await screen.findByText("Ada Lane");
    fireEvent.click(screen.getByRole("button", { name: "Denied" }));
    expect(await screen.findByText("No denied guests")).toBeDefined();
    expect(sent.at(-1)?.path).toBe("/api/events/7/attendees?page=1&limit=30&status=rejected");
  });

  it("shares its cached page with the attendee list filtered to checked in", async () => {
    const { sent, view } = showTab(() => jsonAnswer(200, admitted));
    await screen.findByText("Ada Lane");
    view.unmount();
    render(
      <QueryClientProvider client={appQueryCache}>
        <AttendeesTab eventId={7} />
      </QueryClientProvider>,
    );
    await screen.findByText("45 total");
    const before = sent.length;
    fireEvent.click(screen.getByRole("button", { name: "Checked In" }));
    expect(await screen.findByText("Ada Lane")).toBeDefined();
    expect(sent.length).toBe(before);
  });

  it('says "No approved guests" when the list cannot be loaded', async () => {
    showTab(() => jsonAnswer(500, { message: "down" }));
    expect(await screen.findByText("No approved guests", {}, { timeout: 5_000 })).toBeDefined();
  });
});
