/**
 * The one area chart of the interface. Its drawing code (uPlot) is a separate file that is fetched
 * when a chart is first shown, so the sign-in path and chart-free views never load it.
 */
import { lazy, Suspense } from "react";
import { LoadingBlock } from "../loading-block";
import type { AreaChartProps } from "./chart-props";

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
