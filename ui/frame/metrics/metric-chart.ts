/** The chart of one chosen metric, in the sizes and number forms of the view that shows it. */
import type { AreaChartProps } from "../chart/chart-props";
import type { Metric } from "./metric";

export type MetricChartStyle = Omit<AreaChartProps, "label" | "pointLabels" | "series"> & {
  /** Opacity of the fill just under the curve. */
  fillOpacity: number;
};

/** `values` stand in for the metric's own series where the chart shows it in other units. */
export function metricChart(
  metric: Metric,
  dates: readonly string[],
  style: MetricChartStyle,
  values: readonly number[] = metric.series,
): AreaChartProps {
  const { fillOpacity, ...look } = style;
  return {
    ...look,
    label: `${metric.label} chart`,
    pointLabels: dates,
    series: [{ name: metric.label, color: metric.color, values, fillOpacity }],
  };
}
