/**
 * The one area chart of the interface. Its drawing code (uPlot) is a separate file that is fetched
 * when a chart is first shown, so the sign-in path and chart-free views never load it.
 */
import { lazy, Suspense } from "react";
import { LoadingBlock } from "./loading-block";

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

const loadChartCanvas = () => import("./chart-canvas");
const ChartCanvas = lazy(loadChartCanvas);

/** Starts fetching the drawing code early, so a view's first chart appears with its data. */
export function preloadChart(): void {
  void loadChartCanvas();
}

/** A responsive area chart; while its code loads, an empty area of the same height holds its place. */
export function AreaChart(props: AreaChartProps) {
  return (
    <div role="img" aria-label={props.label} className="relative w-full" style={{ height: props.height }}>
      <Suspense fallback={null}>
        <ChartCanvas {...props} />
      </Suspense>
    </div>
  );
}

/** The spinner a chart shows while its data loads, at the chart's own height so nothing moves. */
export function ChartLoading({ height }: { height: number }) {
  return (
    <div className="flex items-center justify-center" style={{ height }}>
      <LoadingBlock />
    </div>
  );
}
