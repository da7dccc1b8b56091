/** The audience figures that every traffic series carries, as metrics in the order views show them. */
import type { TrafficPoint } from "../../backend/index";
import { formatCompact, formatPercent } from "../format";
import { palette } from "../palette";
import { trendMetric } from "./metric";
import type { Metric } from "./metric";
import { fieldSeries, figure, ratio, ratioSeries } from "./metric-series";

type Figure = number | null | undefined;

export interface AudienceTotals {
  views?: Figure;
  uniqueVisitors?: Figure;
  rsvps?: Figure;
  checkIns?: Figure;
}

export interface AudienceMetrics {
  views: Metric;
  unique: Metric;
  rsvps: Metric;
  checkIns: Metric;
  checkInRate: Metric;
}

/** `viewsLabel` names the views as the view calls them ("Total Views" overall, "Event Views" for one). */
export function audienceMetrics(
  buckets: readonly TrafficPoint[],
  totals: AudienceTotals,
  viewsLabel: string,
): AudienceMetrics {
  const rsvps = figure(totals.rsvps);
  const checkIns = figure(totals.checkIns);
  const compact = (value: Figure) => formatCompact(figure(value));
  return {
    views: trendMetric("views", viewsLabel, compact(totals.views), fieldSeries(buckets, "views"), palette.brand),
    unique: trendMetric(
      "unique",
      "Unique Visitors",
      compact(totals.uniqueVisitors),
      fieldSeries(buckets, "uniqueVisitors"),
      palette.series.violet,
    ),
    rsvps: trendMetric("rsvps", "RSVPs", compact(rsvps), fieldSeries(buckets, "rsvps"), palette.series.emerald),
    checkIns: trendMetric(
      "checkins",
      "Check-Ins",
      compact(checkIns),
      fieldSeries(buckets, "checkIns"),
      palette.series.amber,
    ),
    checkInRate: trendMetric(
      "ci-rate",
      "Check-in Rate",
      formatPercent(ratio(checkIns, rsvps, 100)),
      ratioSeries(buckets, "checkIns", "rsvps", 100),
      palette.series.pink,
    ),
  };
}
