import { QueryClientProvider, useMutation, useQuery } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer, routes } from "../backend/testing/fake-fetch";
import { deletePromoCodeMutation, profileQuery, promoCodesQuery } from "./queries";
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
});
