import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { GeofencingTab, activeZonesText, geofencesQuery, zoneDetails } from "./event-geofencing-tab";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const GATE = { id: "g1", name: "Gate", latitude: 40.7, longitude: -74, radiusMeters: 150, enabled: true };
const PIER = { id: "g2", name: "Pier", latitude: 51.50735, longitude: -0.12776, radiusMeters: 2500, enabled: false };

function showTab(handler: (request: RecordedRequest) => Response) {
  const sent = installFakeFetch(handler);
  render(
    <QueryClientProvider client={appQueryCache}>
      <GeofencingTab eventId={7} />
    </QueryClientProvider>,
  );
  return sent;
}

describe("the geofencing tab's texts", () => {
  it.each([
    [0, "0 active zones"],
    [1, "1 active zone"],
    [2, "2 active zones"],
  ])("counts %i as %s", (count, text) => {
    expect(activeZonesText(count)).toBe(text);
  });

  it("shows the radius as delivered and the centre with four decimals", () => {
    expect(zoneDetails(GATE)).toBe("Radius: 150m \u00b7 40.7000, -74.0000");
    expect(zoneDetails(PIER)).toBe("Radius: 2500m \u00b7 51.5074, -0.1278");
  });
});

describe("the geofencing tab", () => {
  it("lists the zones in order and counts only the enabled ones", async () => {
    const sent = showTab(() => jsonAnswer(200, [GATE, PIER]));
    expect(await screen.findByText("Gate")).toBeDefined();
    expect(screen.getByText("1 active zone")).toBeDefined();
    const names = screen.getAllByRole("listitem").map((item) => item.querySelector("p")?.textContent);
    expect(names).toEqual(["Gate", "Pier"]);
    expect(sent[0]?.path).toBe("/api/geofences?eventId=7");
  });

  it("switches a zone to the opposite state and reloads every event's zone list", async () => {
    let zones = [GATE, PIER];
    const sent = showTab((request) => {
      if (request.method === "PATCH") {
        zones = zones.map((zone) => (zone.id === "g2" ? { ...zone, enabled: true } : zone));
        return jsonAnswer(200, {});
      }
      return jsonAnswer(200, zones);
    });
    // Another event's list, cached and fresh, must be marked stale by the switch too.
    appQueryCache.setQueryData(geofencesQuery(8).queryKey, [GATE]);
    fireEvent.click(await screen.findByRole("button", { name: "Switch on Pier" }));
    expect(await screen.findByText("2 active zones")).toBeDefined();
    const toggle = sent.find((request) => request.method === "PATCH");
    expect(toggle?.path).toBe("/api/geofences/g2/toggle");
    expect(sentJson(toggle)).toEqual({ enabled: true });
    expect(appQueryCache.getQueryState(geofencesQuery(8).queryKey)?.isInvalidated).toBe(true);
  });

  it("deletes at once without asking, and a failed delete leaves the list as it was", async () => {
    let fail = true;
    let zones = [GATE, PIER];
    const sent = showTab((request) => {
      if (request.method === "DELETE") {
        if (fail) return jsonAnswer(500, { message: "down" });
        zones = zones.filter((zone) => zone.id !== "g1");
        return jsonAnswer(200, { deleted: true });
      }
      return jsonAnswer(200, zones);
    });
    fireEvent.click(await screen.findByRole("button", { name: "Delete Gate" }));
    await waitFor(() => expect(sent.filter((request) => request.method === "DELETE")).toHaveLength(1));
    expect(screen.getByText("Gate")).toBeDefined();
    expect(screen.queryByText(/down/)).toBeNull();

    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Delete Gate" }));
    await waitFor(() => expect(screen.queryByText("Gate")).toBeNull());
    expect(screen.getByText("0 active zones")).toBeDefined();
    expect(sent.filter((request) => request.method === "DELETE").at(-1)?.path).toBe("/api/geofences/g1");
  });

  it('shows "No geofence zones" and 0 active zones when the list cannot be loaded', async () => {
    showTab(() => jsonAnswer(500, { message: "down" }));
    expect(await screen.findByText("No geofence zones", {}, { timeout: 5_000 })).toBeDefined();
    expect(screen.getByText("0 active zones")).toBeDefined();
  });
});
