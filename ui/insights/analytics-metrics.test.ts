import { describe, expect, it } from "vitest";
import type { DashboardTimeSeries } from "../backend/index";
import { deriveAnalyticsMetrics } from "./analytics-metrics";

const buckets = [
  { date: "2026-03-01", views: 100, uniqueVisitors: 50, rsvps: 10, checkIns: 5, newEvents: 1 },
  { date: "2026-03-02", views: 300, uniqueVisitors: 0, rsvps: 0, checkIns: 0, newEvents: 0 },
  { date: "2026-03-03", views: 200, uniqueVisitors: 40, rsvps: 20, checkIns: 20, newEvents: 2 },
];
const answer: DashboardTimeSeries = {
  data: buckets,
  totals: { views: 600, uniqueVisitors: 90, rsvps: 30, checkIns: 25, newEvents: 3 },
};

const byId = (metrics: ReturnType<typeof deriveAnalyticsMetrics>) =>
  new Map(metrics.map((metric) => [metric.id, metric]));

describe("the analytics metrics", () => {
  it("come in card order with their labels, colours and formats", () => {
    expect(deriveAnalyticsMetrics(answer, undefined).map((m) => [m.id, m.label, m.color, m.format])).toEqual([
      ["views", "Total Views", "#3390ff", "number"],
      ["unique", "Unique Visitors", "#a78bfa", "number"],
      ["rsvps", "RSVPs", "#34d399", "number"],
      ["checkins", "Check-Ins", "#fbbf24", "number"],
      ["ci-rate", "Check-in Rate", "#f472b6", "rate"],
      ["conv-rate", "Conversion Rate", "#22d3ee", "rate"],
      ["events", "Events", "#fb923c", "number"],
      ["rpe", "RSVPs / Event", "#c084fc", "number"],
    ]);
  });

  it.each([
    // id, headline, series
    ["views", "600", [100, 300, 200]],
    ["unique", "90", [50, 0, 40]],
    ["ci-rate", "83.3%", [50, 0, 100]],
    ["conv-rate", "33.3%", [20, 0, 50]],
    ["events", "3", [1, 1, 3]],
    ["rpe", "10.0", [10, 0, 10]],
  ])("derive %s as %s over the buckets %j, a zero divisor giving 0", (id, value, series) => {
    const metric = byId(deriveAnalyticsMetrics(answer, 99)).get(id);
    expect(metric?.value).toBe(value);
    expect(metric?.series).toEqual(series);
  });

  it("take the delta of the running total for Events", () => {
    // [1, 1, 3]: 1 against the mean of 1 and 3.
    expect(byId(deriveAnalyticsMetrics(answer, undefined)).get("events")?.delta).toEqual({
      text: "+100.0%",
      positive: true,
    });
  });

  it.each([
    ["omitted", undefined, 40, "40", "0.8"],
    ["sent as null", null, 40, "40", "0.8"],
    ["sent as 0", 0, 40, "0", "0.0"],
    ["omitted, without dashboard statistics", undefined, undefined, "0", "0.0"],
  ])("count events from the dashboard only when newEvents is %s", (_case, newEvents, totalEvents, events, perEvent) => {
    const metrics = byId(deriveAnalyticsMetrics({ data: [], totals: { rsvps: 32, newEvents } }, totalEvents));
    expect(metrics.get("events")?.value).toBe(events);
    expect(metrics.get("rpe")?.value).toBe(perEvent);
  });

  it("fall back to zeros, no-change deltas and empty series when there is no answer", () => {
    const metrics = deriveAnalyticsMetrics(undefined, undefined);
    expect(metrics.map((m) => m.value)).toEqual(["0", "0", "0", "0", "0.0%", "0.0%", "0", "0.0"]);
    for (const metric of metrics) {
      expect(metric.series).toEqual([]);
      expect(metric.delta).toEqual({ text: "\u2014", positive: true });
    }
  });

  it("show rates of 0.0% when no bucket has RSVPs or visitors", () => {
    const metrics = byId(
      deriveAnalyticsMetrics({ data: [{ checkIns: 3 }, { checkIns: 4, rsvps: 0 }], totals: { checkIns: 7 } }, 1),
    );
    expect(metrics.get("ci-rate")?.value).toBe("0.0%");
    expect(metrics.get("ci-rate")?.series).toEqual([0, 0]);
    expect(metrics.get("conv-rate")?.series).toEqual([0, 0]);
  });
});
