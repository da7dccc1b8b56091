import { describe, expect, it } from "vitest";
import { dollarAxisLabel, dollarTooltip } from "../frame/metrics/money-axis";
import { deriveRevenueMetrics } from "./revenue-metrics";

const answer = {
  data: [
    { date: "2026-03-01", grossRevenue: 10_000, netRevenue: 9_000, platformFees: 1_000, transactionCount: 4 },
    { date: "2026-03-02", grossRevenue: 0, netRevenue: 0, platformFees: 0, transactionCount: 0 },
    { date: "2026-03-03", grossRevenue: 123_456, netRevenue: 111_110, platformFees: 12_346, transactionCount: 3 },
  ],
  totals: {
    grossRevenue: 133_456,
    netRevenue: 120_110,
    platformFees: 13_346,
    transactionCount: 7,
    avgPerTransaction: 19_065,
    avgPerEvent: 66_728,
  },
};

describe("the revenue metrics", () => {
  it.each([
    // id, label, headline, series, currency
    ["net", "Net Revenue", "$1,201.10", [9_000, 0, 111_110], true],
    ["gross", "Gross Revenue", "$1,334.56", [10_000, 0, 123_456], true],
    ["fees", "Platform Fees", "$133.46", [1_000, 0, 12_346], true],
    ["txns", "Transactions", "7", [4, 0, 3], false],
    ["avg-txn", "Avg / Transaction", "$190.65", [2_500, 0, 41_152], true],
    ["avg-event", "Avg / Event", "$667.28", [], true],
  ])("derive %s (%s) as %s over %j", (id, label, value, series, currency) => {
    const metric = deriveRevenueMetrics(answer).find((m) => m.id === id);
    expect(metric).toMatchObject({ label, value, series, currency });
  });

  it("keep the order of the cards and give Avg / Event a fixed no-change delta", () => {
    const metrics = deriveRevenueMetrics(answer);
    expect(metrics.map((m) => m.id)).toEqual(["net", "gross", "fees", "txns", "avg-txn", "avg-event"]);
    expect(metrics.at(-1)?.delta).toEqual({ text: "\u2014", positive: true });
    // Net: 9,000 against the mean of 0 and 111,110.
    expect(metrics[0]?.delta.text).toBe("+517.3%");
  });

  it("fall back to $0.00, 0 and no-change deltas without an answer", () => {
    const metrics = deriveRevenueMetrics(undefined);
    expect(metrics.map((m) => m.value)).toEqual(["$0.00", "$0.00", "$0.00", "0", "$0.00", "$0.00"]);
    expect(metrics.every((m) => m.series.length === 0 && m.delta.text === "\u2014")).toBe(true);
  });
});

describe("dollar amounts on revenue charts", () => {
  it.each([
    [0, "$0"],
    [999.4, "$999"],
    [999.5, "$1000"],
    [1_000, "$1.0K"],
    [1_234.56, "$1.2K"],
    [999_999, "$1000.0K"],
    [1_000_000, "$1.0M"],
    [2_450_000, "$2.5M"],
  ])("label %d dollars on the axis as %s", (dollars, label) => {
    expect(dollarAxisLabel(dollars)).toBe(label);
  });

  it.each([
    [1_234.56, "$1234.56"],
    [0.5, "$0.50"],
    [1_000_000, "$1000000.00"],
  ])("print %d dollars in the tooltip as %s", (dollars, text) => {
    expect(dollarTooltip(dollars)).toBe(text);
  });
});
