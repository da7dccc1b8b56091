import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { badgePalette } from "../frame/badges";
import { appQueryCache } from "../frame/query-cache";
import { PricingTab } from "./event-pricing-tab";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

interface Tier {
  id: number;
  name: string;
  soldCount: number;
  capacity?: number | null;
  isActive: boolean;
  pricingRules?: unknown[] | null;
}

function serve(tiers: Tier[] | null, codes: unknown[] | null, failDeletes = false) {
  const requests = installFakeFetch((request: RecordedRequest) => {
    if (request.path === "/api/events/7/pricing/tiers") {
      return tiers === null ? jsonAnswer(500, { message: "down" }) : jsonAnswer(200, tiers);
    }
    if (request.path === "/api/events/7/promo-codes") {
      return codes === null ? jsonAnswer(500, { message: "down" }) : jsonAnswer(200, codes);
    }
    const match = /^\/api\/events\/7\/pricing\/tiers\/(\d+)$/.exec(request.path);
    if (request.method === "DELETE" && match !== null && tiers !== null) {
      if (failDeletes) return jsonAnswer(500, { message: "down" });
      tiers.splice(
        tiers.findIndex((tier) => tier.id === Number(match[1])),
        1,
      );
      return jsonAnswer(200, { deleted: true });
    }
    return jsonAnswer(404, { message: "no route" });
  });
  render(
    <QueryClientProvider client={appQueryCache}>
      <PricingTab eventId={7} />
    </QueryClientProvider>,
  );
  return requests;
}

const tierPanel = () => screen.getByRole("region", { name: "Ticket Tiers" });

describe("the pricing tab", () => {
  it("reads each tier's sales, capacity and rule count, with its state badge", async () => {
    serve(
      [
        { id: 1, name: "General", soldCount: 12, isActive: true },
        { id: 2, name: "VIP", soldCount: 12, capacity: 50, isActive: false, pricingRules: [{}, {}] },
        { id: 3, name: "Early", soldCount: 0, capacity: 0, isActive: true, pricingRules: [{}] },
      ],
      [],
    );
    await screen.findByText("General");
    const panel = tierPanel();
    expect(within(panel).getByText("12 sold \u00b7 0 rules")).toBeDefined();
    expect(within(panel).getByText("12 sold / 50 \u00b7 2 rules")).toBeDefined();
    expect(within(panel).getByText("0 sold \u00b7 1 rules")).toBeDefined();
    expect(within(panel).getByText("Inactive").style.color).toBe(badgePalette.grey.text);
    // jsdom drops oklch() text colours, so the emerald pill is told by its tint.
    const emerald = document.createElement("span");
    emerald.style.backgroundColor = badgePalette.emerald.tint;
    expect(within(panel).getAllByText("Active")[0]?.style.backgroundColor).toBe(emerald.style.backgroundColor);
    expect(emerald.style.backgroundColor).not.toBe("");
    expect(await screen.findByText("No promo codes")).toBeDefined();
  });

  it("deletes an inactive tier at once and reloads the list", async () => {
    const requests = serve(
      [
        { id: 1, name: "General", soldCount: 1, isActive: true },
        { id: 2, name: "Old", soldCount: 4, isActive: false },
      ],
      [],
    );
    fireEvent.click(await screen.findByRole("button", { name: "Delete Old" }));
    await waitFor(() => expect(screen.queryByText("Old")).toBeNull());
    expect(screen.getByText("General")).toBeDefined();
    expect(requests.filter((request) => request.method === "DELETE").map((request) => request.path)).toEqual([
      "/api/events/7/pricing/tiers/2",
    ]);
  });

  it("keeps a tier whose delete fails", async () => {
    serve([{ id: 1, name: "Stays", soldCount: 1, isActive: true }], [], true);
    fireEvent.click(await screen.findByRole("button", { name: "Delete Stays" }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.getByText("Stays")).toBeDefined();
  });

  it("shows codes without the public badge or expiry, and empty texts when loads fail", async () => {
    serve(null, [
      {
        id: 4,
        code: "VIPONLY",
        discountType: "fixed",
        discountValue: 1000,
        usedCount: 1,
        maxUses: 5,
        isActive: true,
        isPublic: true,
        expiresAt: "2030-01-01T00:00:00Z",
      },
    ]);
    expect(await screen.findByText("$10.00 \u00b7 1 / 5 used")).toBeDefined();
    expect(screen.queryByText("Public")).toBeNull();
    expect(await screen.findByText("No tiers configured", {}, { timeout: 3_000 })).toBeDefined();
  });
});
