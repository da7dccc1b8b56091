import { QueryClientProvider, useMutation, useQuery } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer, routes } from "../backend/testing/fake-fetch";
import {
  dashboardStatsQuery,
  deletePromoCodeMutation,
  marketingStatsQuery,
  profileQuery,
  promoCodesQuery,
} from "./queries";
import { appQueryCache } from "./query-cache";

const withCache = (children: ReactNode) => <QueryClientProvider client={appQueryCache}>{children}</QueryClientProvider>;

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

function ProfileName({ label }: { label: string }) {
  const { data } = useQuery(profileQuery);
  return <p>{`${label}: ${data?.userName ?? "..."}`}</p>;
}

function PromoCodeCount({ eventId }: { eventId: number }) {
  const { data } = useQuery(promoCodesQuery(eventId));
  return <p>{`event ${eventId}: ${data?.length ?? "..."}`}</p>;
}

describe("shared queries", () => {
  it("serve two views showing the profile from one request", async () => {
    const requests = installFakeFetch(routes({ "GET /api/auth/me": jsonAnswer(200, { userName: "ana" }) }));
    render(
      withCache(
        <>
          <ProfileName label="sidebar" />
          <ProfileName label="header" />
        </>,
      ),
    );
    await screen.findByText("sidebar: ana");
    expect(screen.getByText("header: ana")).toBeDefined();
    expect(requests.map((request) => request.path)).toEqual(["/api/auth/me"]);
  });

  it("send nothing while their id is missing", async () => {
    const requests = installFakeFetch();
    function NoEvent() {
      return <p>{useQuery(promoCodesQuery(null)).fetchStatus}</p>;
    }
    render(withCache(<NoEvent />));
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(screen.getByText("idle")).toBeDefined();
    expect(requests).toEqual([]);
  });

  it("reload an event's promo codes after one is deleted, and only that event's", async () => {
    let codes = [{ id: 1 }, { id: 2 }];
    const requests = installFakeFetch(
      routes({
        "GET /api/events/7/promo-codes": () => jsonAnswer(200, codes),
        "GET /api/events/8/promo-codes": () => jsonAnswer(200, [{ id: 9 }]),
        "DELETE /api/events/7/promo-codes/2": () => {
          codes = [{ id: 1 }];
          return jsonAnswer(200, {});
        },
      }),
    );
    function Remover() {
      const removal = useMutation(deletePromoCodeMutation(7));
      return (
        <button type="button" onClick={() => void removal.mutateAsync(2)}>
          remove code 2
        </button>
      );
    }
    render(
      withCache(
        <>
          <PromoCodeCount eventId={7} />
          <PromoCodeCount eventId={8} />
          <Remover />
        </>,
      ),
    );
    await screen.findByText("event 7: 2");
    await screen.findByText("event 8: 1");

    fireEvent.click(screen.getByRole("button", { name: "remove code 2" }));
    await waitFor(() => expect(screen.getByText("event 7: 1")).toBeDefined());
    expect(requests.map((request) => `${request.method} ${request.path}`).sort()).toEqual([
      "DELETE /api/events/7/promo-codes/2",
      "GET /api/events/7/promo-codes",
      "GET /api/events/7/promo-codes",
      "GET /api/events/8/promo-codes",
    ]);
  });

  it("keep each event's figures from the dashboard's one request under the event's own key", async () => {
    const requests = installFakeFetch((request) => {
      if (request.path.startsWith("/api/events?myEvents=true")) return jsonAnswer(200, [{ id: 7 }, { id: 8 }]);
      if (request.path.startsWith("/api/analytics/marketing-stats?"))
        return jsonAnswer(200, {
          stats: [
            {
              eventId: 7,
              eventLinkViews: 70,
              uniqueVisitors: 7,
              totalRSVPs: 3,
              totalCheckIns: 1,
              conversionRate: 42.9,
            },
          ],
          unavailable: [8],
        });
      return jsonAnswer(200, { eventLinkViews: 999 });
    });
    function Totals() {
      const { data } = useQuery(dashboardStatsQuery);
      return <p>{`views: ${data?.totalViews ?? "..."}`}</p>;
    }
    function EventViews({ eventId }: { eventId: number }) {
      const { data } = useQuery(marketingStatsQuery(eventId));
      return <p>{`event ${eventId} views: ${data?.eventLinkViews ?? "..."}`}</p>;
    }
    render(withCache(<Totals />));
    await screen.findByText("views: 70");
    expect(appQueryCache.getQueryData(marketingStatsQuery(7).queryKey)).toEqual({
      eventLinkViews: 70,
      uniqueVisitors: 7,
      totalRSVPs: 3,
      totalCheckIns: 1,
      conversionRate: 42.9,
    });
    expect(appQueryCache.getQueryData(marketingStatsQuery(8).queryKey)).toBeUndefined();

    // The overview of event 7 opens on the same figures without asking; event 8 asks for its own.
    render(withCache(<EventViews eventId={7} />));
    expect(screen.getByText("event 7 views: 70")).toBeDefined();
    render(withCache(<EventViews eventId={8} />));
    await screen.findByText("event 8 views: 999");
    expect(requests.map((request) => request.path)).toEqual([
      "/api/events?myEvents=true&limit=100",
      "/api/analytics/marketing-stats?eventIds=7%2C8",
      "/api/analytics/events/8/marketing/stats",
    ]);
  });
});
