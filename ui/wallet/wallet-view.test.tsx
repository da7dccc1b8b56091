import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { badgePalette } from "../frame/badges";
import { appQueryCache } from "../frame/query-cache";
import { WalletView } from "./wallet-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
  vi.restoreAllMocks();
});

const ACTIVE = { hasAccount: true, chargesEnabled: true, payoutsEnabled: true, onboardingStatus: "complete" };

function earning(n: number, status = "transferred") {
  return {
    id: n,
    eventId: 1,
    eventName: `Night ${n}`,
    grossAmount: 2500,
    platformFee: 155,
    netAmount: 2345,
    status,
    createdAt: "2026-03-30T12:00:00.000Z",
  };
}

interface Backend {
  status?: unknown;
  available?: number;
  earnings?: unknown[];
  payouts?: unknown[];
  payout?: (request: RecordedRequest) => Response;
}

function showWallet({
  status = ACTIVE,
  available = 12_345,
  earnings = [],
  payouts = [],
  payout = () => jsonAnswer(201, { id: 1 }),
}: Backend) {
  const sent = installFakeFetch((request) => {
    if (request.method === "POST") return payout(request);
    if (request.path === "/api/stripe-connect/accounts/status") return jsonAnswer(200, status);
    if (request.path === "/api/stripe-connect/payouts/balance") {
      return jsonAnswer(200, {
        available: [{ amount: available, currency: "usd" }],
        pending: [{ amount: 500, currency: "usd" }],
      });
    }
    if (request.path.startsWith("/api/stripe-connect/earnings")) {
      return jsonAnswer(200, {
        earnings: earnings.slice(0, 20),
        pagination: { page: 1, limit: 20, total: earnings.length, totalPages: 2 },
        summary: { totalGross: 987_654, totalPlatformFees: 4_321, totalNet: 0, pendingAmount: 0, transferredAmount: 0 },
      });
    }
    if (request.path === "/api/stripe-connect/payouts/external-accounts") {
      return jsonAnswer(200, {
        data: [
          { id: 1, object: "bank_account", bank_name: "Chase", last4: "6789", default_for_currency: true },
          { id: 2, object: "card", brand: "Visa", last4: "4242", default_for_currency: false },
        ],
        hasMore: false,
      });
    }
    return jsonAnswer(200, { payouts });
  });
  render(
    <QueryClientProvider client={appQueryCache}>
      <WalletView />
    </QueryClientProvider>,
  );
  return sent;
}

const payoutRequests = (sent: RecordedRequest[]) => sent.filter((request) => request.method === "POST");

async function openDialog() {
  fireEvent.click(await screen.findByRole("button", { name: "Withdraw" }));
  return screen.getByRole("dialog", { name: "Withdraw Funds" });
}

describe("the wallet view", () => {
  it("shows the four tiles from the balance and the earnings summary", async () => {
    showWallet({});
    expect(await screen.findByText("$123.45")).toBeDefined();
    expect(screen.getByText("$5.00")).toBeDefined();
    expect(await screen.findByText("$9,876.54")).toBeDefined();
    expect(screen.getByText("$43.21")).toBeDefined();
  });

  it.each([
    ["charges and payouts enabled", ACTIVE, "Active", badgePalette.emerald, null],
    [
      "payouts not enabled yet",
      { hasAccount: true, chargesEnabled: true, payoutsEnabled: false, onboardingStatus: "in_review" },
      "in_review",
      badgePalette.amber,
      null,
    ],
    [
      "two requirements due",
      {
        hasAccount: true,
        chargesEnabled: false,
        onboardingStatus: "pending",
        requirements: { currentlyDue: ["a", "b"] },
      },
      "pending",
      badgePalette.amber,
      "2 item(s) need attention",
    ],
    [
      "nothing due but charges off",
      { hasAccount: true, chargesEnabled: false, onboardingStatus: "pending", requirements: { currentlyDue: [] } },
      "pending",
      badgePalette.amber,
      "Stripe is reviewing your account",
    ],
    ["no account", { hasAccount: false }, "Not Set Up", badgePalette.red, null],
  ])("with %s shows its pill and banner", async (_case, status, pill, colour, banner) => {
    showWallet({ status });
    const badge = await screen.findByText(pill);
    expect(badge.getAttribute("style")).toContain(colour.tint);
    if (banner === null) {
      expect(screen.queryByText("Account Setup Incomplete")).toBeNull();
    } else {
      expect(screen.getByText("Account Setup Incomplete")).toBeDefined();
      expect(screen.getByText(banner)).toBeDefined();
    }
  });

  it.each([
    [99, false],
    [100, true],
  ])("with %i cents available shows Withdraw: %s", async (available, shown) => {
    showWallet({ available });
    await screen.findByText(`$${(available / 100).toFixed(2)}`);
    expect(screen.queryByRole("button", { name: "Withdraw" }) !== null).toBe(shown);
  });

  it("lists ten earnings on the overview and twenty in the table, with their status colours", async () => {
    const earnings = Array.from({ length: 25 }, (_, i) => earning(i + 1, i === 0 ? "refunded" : "transferred"));
    showWallet({ earnings });
    await screen.findByText("Night 1");
    expect(screen.getAllByText("+$23.45")).toHaveLength(10);
    fireEvent.click(screen.getByRole("tab", { name: "Earnings" }));
    const table = screen.getByRole("table");
    expect(within(table).getAllByRole("row")).toHaveLength(21);
    expect(within(table).getByText("refunded").getAttribute("style")).toContain(badgePalette.red.tint);
    expect(within(table).getAllByText("Mar 30, 2026").length).toBe(20);
  });

  it("shows payouts with their destinations and an unknown status in amber", async () => {
    showWallet({
      payouts: [
        {
          id: 1,
          amount: 5000,
          status: "paid",
          arrivalDate: "2026-04-01T00:00:00.000Z",
          created: "2026-03-30T00:00:00.000Z",
          destination: { type: "bank_account", bankName: "Chase", last4: "6789" },
        },
        { id: 2, amount: 700, status: "canceled", destination: { type: "card", brand: "Visa", last4: "4242" } },
      ],
    });
    fireEvent.click(await screen.findByRole("tab", { name: "Payouts" }));
    expect(await screen.findByText("Chase ****6789")).toBeDefined();
    expect(screen.getByText("Visa ****4242")).toBeDefined();
    expect(screen.getByText("paid").getAttribute("style")).toContain(badgePalette.emerald.tint);
    expect(screen.getByText("canceled").getAttribute("style")).toContain(badgePalette.amber.tint);
  });

  it("shows the empty texts when there is nothing yet", async () => {
    showWallet({});
    expect(await screen.findByText("No activity yet")).toBeDefined();
    fireEvent.click(screen.getByRole("tab", { name: "Payouts" }));
    expect(await screen.findByText("No payouts yet")).toBeDefined();
  });
});

describe("the withdraw dialog", () => {
  it("lists the destinations and marks the default", async () => {
    showWallet({});
    const dialog = await openDialog();
    expect(await within(dialog).findByText("Chase ****6789")).toBeDefined();
    expect(within(dialog).getByText("Visa ****4242")).toBeDefined();
    expect(within(dialog).getAllByText("Default")).toHaveLength(1);
  });

  it.each(["0.99", "123.46", "abc"])("sends nothing for %s and stays open", async (typed) => {
    const sent = showWallet({});
    const dialog = await openDialog();
    fireEvent.change(within(dialog).getByLabelText("Amount ($)"), { target: { value: typed } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Withdraw" }));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(payoutRequests(sent)).toHaveLength(0);
    expect(screen.getByRole("dialog", { name: "Withdraw Funds" })).toBeDefined();
  });

  it("sends exactly the available amount in cents with an idempotency key and closes", async () => {
    const sent = showWallet({});
    const dialog = await openDialog();
    fireEvent.change(within(dialog).getByLabelText("Amount ($)"), { target: { value: "123.45" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Withdraw" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const [request] = payoutRequests(sent);
    expect(sentJson(request)).toEqual({ amount: 12345 });
    expect(request?.headers["idempotency-key"]).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("keeps the amount, says why, and retries with the same key after a failure", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    let answer = jsonAnswer(409, { message: "Insufficient funds: $0.00 is available" });
    const sent = showWallet({ payout: () => answer });
    const dialog = await openDialog();
    const amount = within(dialog).getByLabelText<HTMLInputElement>("Amount ($)");
    fireEvent.change(amount, { target: { value: "50" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Withdraw" }));
    expect(await within(dialog).findByRole("alert")).toHaveProperty(
      "textContent",
      "Insufficient funds: $0.00 is available",
    );
    expect(amount.value).toBe("50");
    expect(console.error).toHaveBeenCalledWith("Payout failed:", expect.anything());
    answer = jsonAnswer(201, { id: 3 });
    fireEvent.click(within(dialog).getByRole("button", { name: "Withdraw" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const [first, retry] = payoutRequests(sent);
    expect(retry?.headers["idempotency-key"]).toBe(first?.headers["idempotency-key"]);
  });
});
