/** The six audience metrics of one event, derived from its time series answer. */
import type { EventTimeSeries } from "../backend/index";
import { formatPercent } from "../frame/format";
import { audienceMetrics } from "../frame/metrics/audience-metrics";
import { trendMetric } from "../frame/metrics/metric";
import type { Metric } from "../frame/metrics/metric";
import { bucketsOf, figure, ratioSeries } from "../frame/metrics/metric-series";
import { palette } from "../frame/palette";

export function deriveEventMetrics(answer: EventTimeSeries | undefined): Metric[] {
  const buckets = bucketsOf(answer?.data);
  const totals = answer?.totals ?? {};
  const audience = audienceMetrics(buckets, totals, "Event Views");
  return [
    audience.views,
    audience.unique,
    audience.rsvps,
    audience.checkIns,
    audience.checkInRate,
    // The headline is the backend's own figure; the series is worked out per bucket, so they may differ.
    trendMetric(
      "conv",
      "Conversion Rate",
      formatPercent(figure(totals.conversionRate)),
      ratioSeries(buckets, "rsvps", "uniqueVisitors", 100),
      palette.series.cyan,
    ),
  ];
}
