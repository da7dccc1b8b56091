/** The six audience metrics of one event, derived from its time series answer. */
import type { EventTimeSeries } from "../backend/index";
import { formatCompact, formatPercent } from "../frame/format";
import { trendMetric } from "../frame/metrics/metric";
import type { Metric } from "../frame/metrics/metric";
import { bucketsOf, fieldSeries, figure, ratio, ratioSeries } from "../frame/metrics/metric-series";
import { palette } from "../frame/palette";

export function deriveEventMetrics(answer: EventTimeSeries | undefined): Metric[] {
  const buckets = bucketsOf(answer?.data);
  const totals = answer?.totals ?? {};
  const metric = trendMetric;
  const rsvps = figure(totals.rsvps);
  const checkIns = figure(totals.checkIns);
  return [
    metric("views", "Event Views", formatCompact(figure(totals.views)), fieldSeries(buckets, "views"), palette.brand),
    metric(
      "unique",
      "Unique Visitors",
      formatCompact(figure(totals.uniqueVisitors)),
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
    ),
    // The headline is the backend's own figure; the series is worked out per bucket, so they may differ.
    metric(
      "conv",
      "Conversion Rate",
      formatPercent(figure(totals.conversionRate)),
      ratioSeries(buckets, "rsvps", "uniqueVisitors", 100),
      palette.series.cyan,
    ),
  ];
}
