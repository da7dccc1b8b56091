/** The six audience metrics of one event, derived from its time series answer. */
import type { EventTimeSeries } from "../backend/analytics-api";
import { formatCompact, formatPercent } from "../frame/format";
import { trendMetric } from "../insights/metric";
import type { Metric } from "../insights/metric";
import { bucketsOf, fieldSeries, figure, ratio, ratioSeries } from "../insights/metric-series";

export function deriveEventMetrics(answer: EventTimeSeries | undefined): Metric[] {
  const buckets = bucketsOf(answer?.data);
  const totals = answer?.totals ?? {};
  const metric = trendMetric;
  const rsvps = figure(totals.rsvps);
  const checkIns = figure(totals.checkIns);
  return [
    metric("views", "Event Views", formatCompact(figure(totals.views)), fieldSeries(buckets, "views"), "#3390ff"),
    metric(
      "unique",
      "Unique Visitors",
      formatCompact(figure(totals.uniqueVisitors)),
      fieldSeries(buckets, "uniqueVisitors"),
      "#a78bfa",
    ),
    metric("rsvps", "RSVPs", formatCompact(rsvps), fieldSeries(buckets, "rsvps"), "#34d399"),
    metric("checkins", "Check-Ins", formatCompact(checkIns), fieldSeries(buckets, "checkIns"), "#fbbf24"),
    metric(
      "ci-rate",
      "Check-in Rate",
      formatPercent(ratio(checkIns, rsvps, 100)),
      ratioSeries(buckets, "checkIns", "rsvps", 100),
      "#f472b6",
    ),
    // The headline is the backend's own figure; the series is worked out per bucket, so they may differ.
    metric(
      "conv",
      "Conversion Rate",
      formatPercent(figure(totals.conversionRate)),
      ratioSeries(buckets, "rsvps", "uniqueVisitors", 100),
      "#22d3ee",
    ),
  ];
}
