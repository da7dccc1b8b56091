import { describe, expect, it } from "vitest";
import { deriveEventMetrics } from "./event-analytics-metrics";

describe("the event analytics metrics", () => {
  it("take the conversion headline from the backend but work out its series per bucket", () => {
    const metrics = deriveEventMetrics({
      data: [
        { views: 10, uniqueVisitors: 8, rsvps: 2, checkIns: 1 },
        { views: 5, uniqueVisitors: 0, rsvps: 0, checkIns: 0 },
      ],
      totals: { views: 15, uniqueVisitors: 8, rsvps: 2, checkIns: 1, conversionRate: 12.345 },
    });
    expect(metrics.map((m) => [m.id, m.label, m.value])).toEqual([
      ["views", "Event Views", "15"],
      ["unique", "Unique Visitors", "8"],
      ["rsvps", "RSVPs", "2"],
      ["checkins", "Check-Ins", "1"],
      ["ci-rate", "Check-in Rate", "50.0%"],
      ["conv", "Conversion Rate", "12.3%"],
    ]);
    expect(metrics[5]?.series).toEqual([25, 0]);
  });

  it("read a range without RSVPs as a 0.0% check-in rate over a flat zero series", () => {
    const rate = deriveEventMetrics({ data: [{ checkIns: 2 }, { checkIns: 1 }], totals: { checkIns: 3 } })[4];
    expect(rate?.value).toBe("0.0%");
    expect(rate?.series).toEqual([0, 0]);
    expect(rate?.delta.text).toBe("\u2014");
  });
});
