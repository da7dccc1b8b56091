/** The six revenue metrics of the revenue view, derived from one revenue series answer. */
import type { RevenueTimeSeries } from "../backend/index";
import { formatCents, formatCompact, seriesDelta } from "../frame/format";
import { NO_TREND } from "../frame/metrics/metric";
import type { Metric } from "../frame/metrics/metric";
import { bucketsOf, fieldSeries, figure, ratioSeries } from "../frame/metrics/metric-series";
import { palette } from "../frame/palette";

export interface RevenueMetric extends Metric {
  /** The series is in cents (the chart shows dollars). */
  currency: boolean;
}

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
    money("net", "Net Revenue", totals.netRevenue, fieldSeries(buckets, "netRevenue"), palette.series.emerald),
    money("gross", "Gross Revenue", totals.grossRevenue, fieldSeries(buckets, "grossRevenue"), palette.brand),
    money("fees", "Platform Fees", totals.platformFees, fieldSeries(buckets, "platformFees"), palette.series.red),
    {
      id: "txns",
      label: "Transactions",
      value: formatCompact(figure(totals.transactionCount)),
      series: transactions,
      color: palette.series.amber,
      currency: false,
      delta: seriesDelta(transactions),
    },
    money(
      "avg-txn",
      "Avg / Transaction",
      totals.avgPerTransaction,
      ratioSeries(buckets, "grossRevenue", "transactionCount"),
      palette.series.violet,
    ),
    // The backend has no per-bucket event figure, so this metric has a headline only.
    { ...money("avg-event", "Avg / Event", totals.avgPerEvent, [], palette.series.pink), delta: NO_TREND },
  ];
}
