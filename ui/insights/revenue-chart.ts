/** The revenue view's chart of the selected metric, in dollars for money metrics. */
import { formatCompact } from "../frame/format";
import { metricChart } from "../frame/metrics/metric-chart";
import { centsToDollars, dollarAxisLabel, dollarTooltip } from "../frame/metrics/money-axis";
import type { RevenueMetric } from "./revenue-metrics";

const REVENUE_CHART_STYLE = { height: 288, labelSize: 11, fillOpacity: 0.2 } as const;

const groupedCount = (value: number) => value.toLocaleString();

export function revenueChart(metric: RevenueMetric, dates: readonly string[]) {
  if (!metric.currency) {
    return metricChart(metric, dates, {
      ...REVENUE_CHART_STYLE,
      formatAxis: formatCompact,
      formatTooltip: groupedCount,
    });
  }
  const style = { ...REVENUE_CHART_STYLE, formatAxis: dollarAxisLabel, formatTooltip: dollarTooltip };
  return metricChart(metric, dates, style, metric.series.map(centsToDollars));
}
