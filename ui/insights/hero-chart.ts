/** The analytics view's large chart of the selected metric. */
import { formatCompact } from "../frame/format";
import { metricChart } from "../frame/metrics/metric-chart";
import type { AnalyticsMetric } from "./analytics-metrics";

const HERO_CHART_STYLE = {
  height: 260,
  labelSize: 10,
  axisWidth: 40,
  padding: [8, 8, 0, 0],
  fillOpacity: 0.25,
} as const;

const wholePercent = (value: number) => `${value.toFixed(0)}%`;
const tenthPercent = (value: number) => `${value.toFixed(1)}%`;

export function heroChart(metric: AnalyticsMetric, dates: readonly string[]) {
  const rate = metric.format === "rate";
  return metricChart(metric, dates, {
    ...HERO_CHART_STYLE,
    formatAxis: rate ? wholePercent : formatCompact,
    formatTooltip: rate ? tenthPercent : formatCompact,
  });
}
