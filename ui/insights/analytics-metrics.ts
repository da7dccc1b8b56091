/** The eight audience metrics of the analytics view, derived from one time series answer. */
import type { DashboardTimeSeries } from "../backend/index";
import { formatCompact, formatPercent } from "../frame/format";
import { trendMetric } from "../frame/metrics/metric";
import type { Metric } from "../frame/metrics/metric";
import { bucketsOf, fieldSeries, figure, ratio, ratioSeries } from "../frame/metrics/metric-series";
import { palette } from "../frame/palette";

/** How the chart's axis and tooltip print a metric's values. */
export type MetricFormat = "number" | "rate";

export interface AnalyticsMetric extends Metric {
  format: MetricFormat;
}

function runningTotal(values: readonly number[]): number[] {
  let sum = 0;
  return values.map((value) => (sum += value));
}

/**
 * The number of events: the range's `newEvents` total when the backend sends one (0 included),
 * else the organiser's event count from the dashboard statistics, else 0.
 */
export function eventCount(newEventsTotal: unknown, totalEvents: number | undefined): number {
  if (typeof newEventsTotal === "number" && Number.isFinite(newEventsTotal)) return newEventsTotal;
  return figure(totalEvents);
}

export function deriveAnalyticsMetrics(
  answer: DashboardTimeSeries | undefined,
  totalEvents: number | undefined,
): AnalyticsMetric[] {
  const buckets = bucketsOf(answer?.data);
  const totals = answer?.totals ?? {};
  const rsvps = figure(totals.rsvps);
  const checkIns = figure(totals.checkIns);
  const unique = figure(totals.uniqueVisitors);
  const events = eventCount(totals.newEvents, totalEvents);

  const metric = (
    id: string,
    label: string,
    value: string,
    series: number[],
    color: string,
    format: MetricFormat = "number",
  ): AnalyticsMetric => ({ ...trendMetric(id, label, value, series, color), format });

  return [
    metric("views", "Total Views", formatCompact(figure(totals.views)), fieldSeries(buckets, "views"), palette.brand),
    metric(
      "unique",
      "Unique Visitors",
      formatCompact(unique),
      fieldSeries(buckets, "uniqueVisitors"),
      palette.series.violet,
    ),
    metric("rsvps", "RSVPs", formatCompact(rsvps), fieldSeries(buckets, "rsvps"), palette.series.emerald),
    metric("checkins", "Check-Ins", formatCompact(checkIns), fieldSeries(buckets, "checkIns"), palette.series.amber),
    metric(
      "ci-rate",
      "Check-in Rate",
      formatPercent(ratio(checkIns, rsvps, 100)),
      ratioSeries(buckets, "checkIns", "rsvps", 100),
      palette.series.pink,
      "rate",
    ),
    metric(
      "conv-rate",
      "Conversion Rate",
      formatPercent(ratio(rsvps, unique, 100)),
      ratioSeries(buckets, "rsvps", "uniqueVisitors", 100),
      palette.series.cyan,
      "rate",
    ),
    metric(
      "events",
      "Events",
      formatCompact(events),
      runningTotal(fieldSeries(buckets, "newEvents")),
      palette.series.orange,
    ),
    metric(
      "rpe",
      "RSVPs / Event",
      ratio(rsvps, events).toFixed(1),
      ratioSeries(buckets, "rsvps", "newEvents"),
      palette.series.purple,
    ),
  ];
}
