/** What an area chart is given: its series, labels, size and how it prints values. */

export interface ChartSeries {
  /** Shown in the tooltip when the chart has more than one series. */
  name: string;
  color: string;
  /** One value per point; a missing value counts as 0. */
  values: readonly number[];
  /** Opacity of the fill just under the curve, fading to 0 towards the bottom. */
  fillOpacity: number;
}

export interface AreaChartProps {
  /** The chart's accessible name. */
  label: string;
  /** The horizontal label of each point. */
  pointLabels: readonly string[];
  series: readonly ChartSeries[];
  height: number;
  /** Pixel size of the axis labels. */
  labelSize: number;
  /** Width of the vertical axis; by default it fits its labels. */
  axisWidth?: number;
  /** Space around the plot: top, right, bottom, left. */
  padding?: readonly [number, number, number, number];
  formatAxis: (value: number) => string;
  formatTooltip: (value: number) => string;
}
