/** The drawing half of `AreaChart`, in its own file so that uPlot loads only with a chart. */
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";
import type { AreaChartProps } from "./chart-props";
// After uPlot's own styles, which it overrides.
import "./chart.css";
import { chartData, chartOptions } from "./chart-options";

interface Hover {
  index: number;
  left: number;
}

/** The tooltip sits this far beside the hover line, and flips to its left past the middle. */
const TOOLTIP_OFFSET_PX = 12;

function ChartTooltip({ props, hover, plotWidth }: { props: AreaChartProps; hover: Hover; plotWidth: number }) {
  const named = props.series.length > 1;
  const flip = hover.left > plotWidth / 2;
  return (
    <div
      className="pointer-events-none absolute top-2 z-10 rounded-lg border border-white/10 bg-tooltip/95 px-3 py-2 text-xs whitespace-nowrap shadow-lg"
      style={flip ? { right: plotWidth - hover.left + TOOLTIP_OFFSET_PX } : { left: hover.left + TOOLTIP_OFFSET_PX }}
    >
      <div className="mb-1 text-slate-400">{props.pointLabels[hover.index] ?? ""}</div>
      {props.series.map((line) => (
        <div key={line.name} className="flex items-center gap-2 font-medium text-white">
          {named && <span className="size-2 rounded-full" style={{ backgroundColor: line.color }} />}
          {named && <span className="text-slate-300">{line.name}</span>}
          <span>{props.formatTooltip(line.values[hover.index] ?? 0)}</span>
        </div>
      ))}
    </div>
  );
}

export default function ChartCanvas(props: AreaChartProps) {
  const host = useRef<HTMLDivElement>(null);
  const [plot, setPlot] = useState<uPlot | null>(null);
  const [hover, setHover] = useState<Hover | null>(null);
  // The formatters are usually new functions on every render; the drawing follows the data.
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const shape = JSON.stringify([
    props.pointLabels,
    props.series,
    props.height,
    props.labelSize,
    props.axisWidth,
    props.padding,
  ]);

  useEffect(() => {
    const element = host.current;
    if (element === null) return;
    const current = latest.current;
    const onCursor = (chart: uPlot) => {
      const index = chart.cursor.idx;
      const left = chart.cursor.left ?? -1;
      setHover(index === null || index === undefined || left < 0 ? null : { index, left });
    };
    const options = chartOptions(
      { ...current, formatAxis: (value) => latest.current.formatAxis(value) },
      element.clientWidth,
      onCursor,
    );
    const chart = new uPlot(options, chartData(current), element);
    setPlot(chart);
    setHover(null);
    const resize = new ResizeObserver(() => chart.setSize({ width: element.clientWidth, height: current.height }));
    resize.observe(element);
    return () => {
      resize.disconnect();
      chart.destroy();
      setPlot(null);
    };
  }, [shape]);

  return (
    <div ref={host} className="tavelo-chart absolute inset-0">
      {plot !== null &&
        hover !== null &&
        createPortal(<ChartTooltip props={props} hover={hover} plotWidth={plot.over.clientWidth} />, plot.over)}
    </div>
  );
}
