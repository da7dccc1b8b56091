/** The analytics view's large chart of the selected metric. */
import { AreaChart } from "../frame/chart";
import { formatCompact } from "../frame/format";
import type { AnalyticsMetric } from "./analytics-metrics";

export const HERO_CHART_HEIGHT = 260;
const HERO_LABEL_SIZE = 10;
const HERO_AXIS_WIDTH = 40;
const HERO_FILL_OPACITY = 0.25;

export function HeroChart({ metric, dates }: { metric: AnalyticsMetric; dates: readonly string[] }) {
  const rate = metric.format === "rate";
  return (
    <AreaChart
      label={`${metric.label} chart`}
      pointLabels={dates}
      series={[{ name: metric.label, color: metric.color, values: metric.series, fillOpacity: HERO_FILL_OPACITY }]}
      height={HERO_CHART_HEIGHT}
      labelSize={HERO_LABEL_SIZE}
      axisWidth={HERO_AXIS_WIDTH}
      padding={[8, 8, 0, 0]}
      formatAxis={rate ? (value) => `${value.toFixed(0)}%` : formatCompact}
      formatTooltip={rate ? (value) => `${value.toFixed(1)}%` : formatCompact}
    />
  );
}
