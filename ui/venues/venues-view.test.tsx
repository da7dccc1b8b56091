import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { MyVenuesView } from "./my-venues-view";
import { fullAddress } from "./venue-detail";
import { VenuesView } from "./venues-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const PIER = { id: 3, name: "Pier 7", address: "7 Dock St", eventCount: 0, logo: { url: "https://x/logo.png" } };
const LOFT = { id: 4, name: "Loft", followerCount: 12 };

function show(view: React.ReactNode, handler: (request: RecordedRequest) => Response) {
  const sent = installFakeFetch(handler);
  render(<QueryClientProvider client={appQueryCache}>{view}</QueryClientProvider>);
  return sent;
}

describe("a venue's address", () => {
  it.each([
    [{ address: "7 Dock St", city: "Brooklyn", state: "NY" }, "7 Dock St, Brooklyn, NY"],
    [{ address: "7 Dock St", state: "NY" }, "7 Dock St, NY"],
    [{ city: "Brooklyn", state: "NY" }, ""],
    [{ address: "7 Dock St" }, "7 Dock St"],
  ])("reads %j as %j", (venue, text) => {
    expect(fullAddress(venue)).toBe(text);
  });
});

describe("the venue views", () => {
  it("lists venue rows with a count of 0 shown and an absent count not", async () => {
    show(<MyVenuesView />, (request) =>
      request.path === "/api/venues/3/events"
        ? jsonAnswer(200, [{ id: 1, name: "Launch", startDate: "2026-03-30T19:00:00.000Z" }])
        : jsonAnswer(200, [PIER, LOFT]),
    );
    expect(await screen.findByText("0 events")).toBeDefined();
    expect(screen.getAllByText(/ events$/)).toHaveLength(1);
    fireEvent.click(screen.getByText("Pier 7"));
    expect(await screen.findByText("0 RSVPs")).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Back to venues" }));
    expect(await screen.findByText("Loft")).toBeDefined();
  });

  it("shows a venue's detail with its events, and Venue not found when it cannot load", async () => {
    show(<VenuesView />, (request) => {
      if (request.path === "/api/venues/3")
        return jsonAnswer(200, { ...PIER, city: "Brooklyn", description: "By the water" });
      if (request.path === "/api/venues/4") return jsonAnswer(404, { message: "Venue 4 not found" });
      if (request.path.endsWith("/events")) return jsonAnswer(200, []);
      return jsonAnswer(200, [PIER, LOFT]);
    });
    expect(await screen.findByText("12 followers")).toBeDefined();
    fireEvent.click(screen.getByText("Pier 7"));
    expect(await screen.findByText("7 Dock St, Brooklyn")).toBeDefined();
    expect(screen.getByText("By the water")).toBeDefined();
    expect(screen.getByText("No events")).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "← Back to venues" }));
    fireEvent.click(await screen.findByText("Loft"));
    expect(await screen.findByText("Venue not found", {}, { timeout: 4000 })).toBeDefined();
  });
});
