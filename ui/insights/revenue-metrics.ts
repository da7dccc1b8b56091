/** The six revenue metrics of the revenue view, derived from one revenue series answer. */
import type { RevenueTimeSeries } from "../backend/analytics-api";
import { formatCents, formatCompact, seriesDelta } from "../frame/format";
import type { Metric } from "./metric";
import { bucketsOf, fieldSeries, figure, ratioSeries } from "./metric-series";

export interface RevenueMetric extends Metric {
  /** The series is in cents (the chart shows dollars). */
  currency: boolean;
}

const NO_TREND = { text: "\u2014", positive: true } as const;

export function deriveRevenueMetrics(answer: RevenueTimeSeries | undefined): RevenueMetric[] {
  const buckets = bucketsOf(answer?.data);
  const totals = answer?.totals ?? {};
  const money = (id: string, label: string, total: unknown, series: number[], color: string): RevenueMetric => ({
    id,
    label,
    value: formatCents(figure(total)),
    series,
    color,
    currency: true,
    delta: seriesDelta(series),
  });
  const transactions = fieldSeries(buckets, "transactionCount");
  return [
    money("net", "Net Revenue", totals.netRevenue, fieldSeries(buckets, "netRevenue"), "#34d399"),
    money("gross", "Gross Revenue", totals.grossRevenue, fieldSeries(buckets, "grossRevenue"), "#3390ff"),
    money("fees", "Platform Fees", totals.platformFees, fieldSeries(buckets, "platformFees"), "#ef4444"),
    {
      id: "txns",
      label: "Transactions",
      value: formatCompact(figure(totals.transactionCount)),
      series: transactions,
      color: "#fbbf24",
      currency: false,
      delta: seriesDelta(transactions),
    },
    money(
      "avg-txn",
      "Avg / Transaction",
      totals.avgPerTransaction,
      ratioSeries(buckets, "grossRevenue", "transactionCount"),
      "#a78bfa",
    ),
    // The backend has no per-bucket event figure, so this metric has a headline only.
    { ...money("avg-event", "Avg / Event", totals.avgPerEvent, [], "#f472b6"), delta: NO_TREND },
  ];
}
