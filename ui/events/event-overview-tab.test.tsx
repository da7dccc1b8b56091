import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer, routes } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { EventOverviewTab } from "./event-overview-tab";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const EVENT = { name: "Rooftop Jazz", startDate: "2026-03-30T20:00:00Z", status: "published", attendeeCount: 42 };

function showOverview(event: Response, stats: Response) {
  installFakeFetch(routes({ "GET /api/events/7": event, "GET /api/analytics/events/7/marketing/stats": stats }));
  render(
    <QueryClientProvider client={appQueryCache}>
      <EventOverviewTab eventId={7} />
    </QueryClientProvider>,
  );
}

const statValue = (label: string) => document.querySelector(`[data-stat="${label}"]`)?.textContent;

describe("the event overview", () => {
  it("shows the date alone without a location and no description panel without a description", async () => {
    showOverview(jsonAnswer(200, EVENT), jsonAnswer(200, { eventLinkViews: 1500, totalRSVPs: 7 }));
    await screen.findByRole("heading", { name: "Rooftop Jazz" });
    expect(screen.getByText("Mar 30, 2026")).toBeDefined();
    expect(screen.queryByText("Description")).toBeNull();
    await screen.findByText("1.5K");
    expect(statValue("RSVPs")).toBe("7");
  });

  it("joins date and location with a middle dot and shows the description", async () => {
    showOverview(jsonAnswer(200, { ...EVENT, location: "Blue Hall", description: "Late sets." }), jsonAnswer(200, {}));
    expect(await screen.findByText("Mar 30, 2026 \u00b7 Blue Hall")).toBeDefined();
    expect(screen.getByRole("heading", { name: "Description" })).toBeDefined();
    expect(screen.getByText("Late sets.")).toBeDefined();
  });

  it("counts the attendees as RSVPs when the statistics lack them or fail", async () => {
    showOverview(jsonAnswer(200, EVENT), jsonAnswer(500, { message: "down" }));
    await screen.findByRole("heading", { name: "Rooftop Jazz" });
    expect(statValue("RSVPs")).toBe("42");
    expect(statValue("Views")).toBe("0");
    expect(statValue("Conversion")).toBe("0.0%");
  });

  it('says "Event not found" when the event cannot be loaded', async () => {
    showOverview(jsonAnswer(404, { message: "Event not found" }), jsonAnswer(404, {}));
    expect(await screen.findByText("Event not found", {}, { timeout: 3_000 })).toBeDefined();
  });
});
