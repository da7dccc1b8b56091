/** The eight audience metrics of the analytics view, derived from one time series answer. */
import type { DashboardTimeSeries } from "../backend/index";
import { formatCompact, formatPercent } from "../frame/format";
import { audienceMetrics } from "../frame/metrics/audience-metrics";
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
  const audience = audienceMetrics(buckets, totals, "Total Views");
  const rsvps = figure(totals.rsvps);
  const unique = figure(totals.uniqueVisitors);
  const events = eventCount(totals.newEvents, totalEvents);
  const counted = (metric: Metric): AnalyticsMetric => ({ ...metric, format: "number" });
  const rate = (metric: Metric): AnalyticsMetric => ({ ...metric, format: "rate" });

  return [
    counted(audience.views),
    counted(audience.unique),
    counted(audience.rsvps),
    counted(audience.checkIns),
    rate(audience.checkInRate),
    rate(
      trendMetric(
        "conv-rate",
        "Conversion Rate",
        formatPercent(ratio(rsvps, unique, 100)),
        ratioSeries(buckets, "rsvps", "uniqueVisitors", 100),
        palette.series.cyan,
      ),
    ),
    counted(
      trendMetric(
        "events",
        "Events",
        formatCompact(events),
        runningTotal(fieldSeries(buckets, "newEvents")),
        palette.series.orange,
      ),
    ),
    counted(
      trendMetric(
        "rpe",
        "RSVPs / Event",
        ratio(rsvps, events).toFixed(1),
        ratioSeries(buckets, "rsvps", "newEvents"),
        palette.series.purple,
      ),
    ),
  ];
}
