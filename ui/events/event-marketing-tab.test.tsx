import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { MarketingTab } from "./event-marketing-tab";
import { PricingTab } from "./event-pricing-tab";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
  vi.unstubAllGlobals();
});

interface Code {
  id: number;
  code: string;
  discountType: string;
  discountValue: number;
  usedCount: number;
  maxUses?: number | null;
  isActive: boolean;
  isPublic?: boolean;
  expiresAt?: string | null;
}

/** A backend holding one event's codes, which switches and deletes really change. */
function serveCodes(codes: Code[], fail: { changes?: boolean } = {}) {
  return installFakeFetch((request: RecordedRequest) => {
    const match = /^\/api\/events\/7\/promo-codes(?:\/(\d+))?$/.exec(request.path);
    if (request.method === "GET" && request.path === "/api/events/7/pricing/tiers") return jsonAnswer(200, []);
    if (match === null) return jsonAnswer(404, { message: "no route" });
    if (request.method === "GET") return jsonAnswer(200, codes);
    if (fail.changes === true) return jsonAnswer(500, { message: "down" });
    const id = Number(match[1]);
    const index = codes.findIndex((code) => code.id === id);
    if (request.method === "DELETE") codes.splice(index, 1);
    if (request.method === "PATCH") {
      const found = codes[index];
      if (found !== undefined) found.isActive = (sentJson(request) as { isActive: boolean }).isActive;
    }
    return jsonAnswer(200, {});
  });
}

function show(view: React.ReactNode) {
  render(<QueryClientProvider client={appQueryCache}>{view}</QueryClientProvider>);
}

const group = (name: RegExp) => screen.getByRole("region", { name });

describe("the marketing tab", () => {
  it("shows discounts, usage, the public badge and the expiry of each code", async () => {
    serveCodes([
      { id: 1, code: "JAZZ15", discountType: "percentage", discountValue: 15, usedCount: 3, isActive: true },
      {
        id: 2,
        code: "FIVE",
        discountType: "fixed",
        discountValue: 500,
        usedCount: 3,
        maxUses: 100,
        isActive: true,
        isPublic: true,
        expiresAt: "2030-06-30T12:00:00Z",
      },
    ]);
    show(<MarketingTab eventId={7} />);
    const active = await screen.findByRole("region", { name: "Active (2)" });
    expect(within(active).getByText("15% off \u00b7 3 used")).toBeDefined();
    expect(within(active).getByText("$5.00 \u00b7 3 / 100 used \u00b7 Expires Jun 30, 2030")).toBeDefined();
    expect(within(active).getAllByText("Public")).toHaveLength(1);
    expect(screen.queryByRole("region", { name: /^Inactive/ })).toBeNull();
  });

  it("moves a switched code between the panels and drops the active panel when its last code goes", async () => {
    const requests = serveCodes([
      { id: 1, code: "ONE", discountType: "percentage", discountValue: 10, usedCount: 0, isActive: true },
      { id: 2, code: "TWO", discountType: "percentage", discountValue: 20, usedCount: 0, isActive: false },
    ]);
    show(<MarketingTab eventId={7} />);
    await screen.findByRole("region", { name: "Active (1)" });
    fireEvent.click(screen.getByRole("button", { name: "Switch TWO on" }));
    await screen.findByRole("region", { name: "Active (2)" });
    expect(screen.queryByRole("region", { name: /^Inactive/ })).toBeNull();
    expect(sentJson(requests.find((request) => request.method === "PATCH"))).toEqual({ isActive: true });

    fireEvent.click(within(group(/^Active/)).getByRole("button", { name: "Switch ONE off" }));
    await screen.findByRole("region", { name: "Inactive (1)" });
    fireEvent.click(screen.getByRole("button", { name: "Delete TWO" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: /^Active/ })).toBeNull());
    expect(screen.getByRole("region", { name: "Inactive (1)" })).toBeDefined();
  });

  it("copies a code's text and nothing else", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    const requests = serveCodes([
      { id: 1, code: "COPYME", discountType: "fixed", discountValue: 100, usedCount: 0, isActive: true },
    ]);
    show(<MarketingTab eventId={7} />);
    fireEvent.click(await screen.findByRole("button", { name: "Copy COPYME" }));
    expect(writeText).toHaveBeenCalledWith("COPYME");
    expect(requests.filter((request) => request.method !== "GET")).toHaveLength(0);
  });

  it("keeps the list when a change fails and says so when there are no codes", async () => {
    serveCodes([{ id: 1, code: "STAY", discountType: "fixed", discountValue: 100, usedCount: 0, isActive: true }], {
      changes: true,
    });
    show(<MarketingTab eventId={7} />);
    fireEvent.click(await screen.findByRole("button", { name: "Delete STAY" }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.getByRole("region", { name: "Active (1)" })).toBeDefined();
    cleanup();
    appQueryCache.clear();
    serveCodes([]);
    show(<MarketingTab eventId={7} />);
    expect(await screen.findByText("No promo codes yet")).toBeDefined();
  });

  it("shares the list with the pricing tab: a switch there moves the code here", async () => {
    serveCodes([{ id: 1, code: "SHARED", discountType: "percentage", discountValue: 5, usedCount: 2, isActive: true }]);
    show(
      <>
        <PricingTab eventId={7} />
        <MarketingTab eventId={7} />
      </>,
    );
    await screen.findByRole("region", { name: "Active (1)" });
    const pricingCodes = screen.getByRole("region", { name: "Promo Codes" });
    expect(within(pricingCodes).getByText("5% off \u00b7 2 used")).toBeDefined();
    fireEvent.click(within(pricingCodes).getByRole("button", { name: "Switch SHARED off" }));
    await screen.findByRole("region", { name: "Inactive (1)" });
  });
});
