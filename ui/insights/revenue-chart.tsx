/** The revenue view's chart of the selected metric, in dollars for money metrics. */
import { AreaChart } from "../frame/chart";
import { formatCompact } from "../frame/format";
import { dollarAxisLabel, dollarTooltip } from "./money-axis";
import type { RevenueMetric } from "./revenue-metrics";

export const REVENUE_CHART_HEIGHT = 288;
const LABEL_SIZE = 11;
const FILL_OPACITY = 0.2;
const CENTS_PER_DOLLAR = 100;

const groupedCount = (value: number) => value.toLocaleString();

export function RevenueChart({ metric, dates }: { metric: RevenueMetric; dates: readonly string[] }) {
  const values = metric.currency ? metric.series.map((cents) => cents / CENTS_PER_DOLLAR) : metric.series;
  return (
    <AreaChart
      label={`${metric.label} chart`}
      pointLabels={dates}
      series={[{ name: metric.label, color: metric.color, values, fillOpacity: FILL_OPACITY }]}
      height={REVENUE_CHART_HEIGHT}
      labelSize={LABEL_SIZE}
      formatAxis={metric.currency ? dollarAxisLabel : formatCompact}
      formatTooltip={metric.currency ? dollarTooltip : groupedCount}
    />
  );
}
