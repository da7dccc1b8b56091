import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { AnalyticsView } from "./analytics-view";

// The canvas chart has its own browser tests; here only its data matters.
vi.mock("../frame/chart/chart", () => ({
  AreaChart: ({ label, series }: { label: string; series: { values: number[] }[] }) => (
    <p>{`${label}: ${series[0]?.values.join(",")}`}</p>
  ),
  ChartLoading: () => <p>chart loading</p>,
  preloadChart: () => undefined,
}));

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const series = (views: number[]) => ({
  data: views.map((count, day) => ({ date: `2026-03-0${day + 1}`, views: count, newEvents: day === 0 ? 1 : 0 })),
  totals: { views: views.reduce((a, b) => a + b, 0), newEvents: 1 },
});

const hero = () => screen.getByTestId("hero-value").textContent;

describe("the analytics view", () => {
  it("asks for each range and shows a range seen before at once while asking again", async () => {
    let monthAnswers = 0;
    const requests = installFakeFetch((request) => {
      if (request.path.endsWith("range=1W")) return jsonAnswer(200, series([5, 7]));
      monthAnswers += 1;
      // The second answer for the month never comes: what shows must be the cached one.
      return monthAnswers === 1 ? jsonAnswer(200, series([1000, 2000])) : new Promise<Response>(() => undefined);
    });
    render(
      <QueryClientProvider client={appQueryCache}>
        <AnalyticsView />
      </QueryClientProvider>,
    );
    expect(hero()).toBe("...");
    await screen.findByText("Total Views chart: 1000,2000");
    expect(hero()).toBe("3.0K");

    fireEvent.click(screen.getByRole("button", { name: "1W" }));
    expect(hero()).toBe("...");
    await screen.findByText("Total Views chart: 5,7");

    fireEvent.click(screen.getByRole("button", { name: "1M" }));
    expect(hero()).toBe("3.0K");
    expect(screen.queryByText("chart loading")).toBeNull();
    expect(requests.map((request) => request.path)).toEqual([
      "/api/analytics/dashboard/timeseries?range=1M",
      "/api/analytics/dashboard/timeseries?range=1W",
      "/api/analytics/dashboard/timeseries?range=1M",
    ]);
  });

  it("keeps the selected metric when the range changes", async () => {
    installFakeFetch((request) => jsonAnswer(200, series(request.path.endsWith("1W") ? [1, 2] : [3, 4])));
    render(
      <QueryClientProvider client={appQueryCache}>
        <AnalyticsView />
      </QueryClientProvider>,
    );
    await screen.findByText("Total Views chart: 3,4");
    fireEvent.click(screen.getByRole("button", { name: /^Events/ }));
    await screen.findByText("Events chart: 1,1");
    fireEvent.click(screen.getByRole("button", { name: "1W" }));
    await screen.findByText("Events chart: 1,1");
    expect(screen.getByRole("button", { name: /^Events/ }).getAttribute("aria-pressed")).toBe("true");
  });
});
