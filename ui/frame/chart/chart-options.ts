/** The uPlot set-up behind `AreaChart`: monotone areas over gradients, a dashed grid, bare axes. */
import uPlot from "uplot";
import { palette, withOpacity } from "../palette";
import { labelIndices, pointRange, valueBounds, WHOLE_STEPS } from "./chart-geometry";
import type { AreaChartProps, ChartSeries } from "./chart-props";

const GRID = { stroke: withOpacity(palette.quiet, 0.08), width: 1, dash: [3, 3] };
const FONT_FAMILY = "Inter, ui-sans-serif, system-ui, sans-serif";
const DEFAULT_PADDING = [8, 8, 0, 0] as const;
const CURVE_WIDTH = 2;
/** The fill fades from just under the top of the plot to nearly its bottom. */
const FILL_FROM = 0.05;
const FILL_TO = 0.95;
const AXIS_GAP = 6;
/** Roughly the width of one digit relative to the font size, for sizing the vertical axis. */
const CHARACTER_WIDTH = 0.62;

const spline = uPlot.paths.spline?.();

function gradientFill(series: ChartSeries) {
  return (plot: uPlot) => {
    const { top, height } = plot.bbox;
    const gradient = plot.ctx.createLinearGradient(0, top, 0, top + height);
    gradient.addColorStop(FILL_FROM, withOpacity(series.color, series.fillOpacity));
    gradient.addColorStop(FILL_TO, withOpacity(series.color, 0));
    return gradient;
  };
}

function fittedAxisWidth(labelSize: number) {
  return (_plot: uPlot, values: string[] | null) => {
    const longest = Math.max(0, ...(values ?? []).map((value) => value.length));
    return Math.ceil(longest * labelSize * CHARACTER_WIDTH) + AXIS_GAP * 2;
  };
}

export function chartOptions(props: AreaChartProps, width: number, onCursor: (plot: uPlot) => void): uPlot.Options {
  const { pointLabels, series, labelSize } = props;
  const font = `${labelSize}px ${FONT_FAMILY}`;
  const bareAxis = {
    stroke: palette.axis,
    font,
    gap: AXIS_GAP,
    ticks: { show: false },
    border: { show: false },
    grid: GRID,
  };
  return {
    width,
    height: props.height,
    padding: [...(props.padding ?? DEFAULT_PADDING)],
    legend: { show: false },
    select: { show: false, left: 0, top: 0, width: 0, height: 0 },
    cursor: { y: false, drag: { x: false, y: false }, points: { size: 7, width: 2, fill: palette.page } },
    scales: {
      x: { time: false, range: () => pointRange(pointLabels.length) },
      // Padded to a round top, never below 0 unless the data is.
      y: { range: (_plot, min, max) => uPlot.rangeNum(...valueBounds(min, max), 0.1, true) },
    },
    axes: [
      {
        ...bareAxis,
        size: labelSize + AXIS_GAP * 2,
        splits: (plot) => labelIndices(pointLabels.length, plot.bbox.width / uPlot.pxRatio),
        values: (_plot, splits) => splits.map((index) => pointLabels[index] ?? ""),
      },
      {
        ...bareAxis,
        size: props.axisWidth ?? fittedAxisWidth(labelSize),
        incrs: [...WHOLE_STEPS],
        values: (_plot, splits) => splits.map((value) => props.formatAxis(value)),
      },
    ],
    series: [
      {},
      ...series.map((line) => ({
        label: line.name,
        stroke: line.color,
        width: CURVE_WIDTH,
        fill: gradientFill(line),
        ...(spline === undefined ? {} : { paths: spline }),
        points: { show: false },
      })),
    ],
    hooks: { setCursor: [onCursor] },
  };
}

/** Columns for uPlot: the point indices, then each series padded with 0 to the number of points. */
export function chartData(props: AreaChartProps): uPlot.AlignedData {
  const indices = props.pointLabels.map((_label, index) => index);
  return [indices, ...props.series.map((line) => indices.map((index) => line.values[index] ?? 0))];
}
