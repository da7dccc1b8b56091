/** A panel holding a view's chart: a spinner while the series first loads, then the chart. */
import type { ReactNode } from "react";
import { AreaChart, ChartLoading } from "../chart/chart";
import type { AreaChartProps } from "../chart/chart-props";
import { MessageBlock } from "../message-block";
import { Panel } from "../panel";

export interface ChartPanelProps {
  /** Names the panel when no heading inside it does. */
  label?: string;
  /** The id of the heading in `header` that names the panel. */
  labelledBy?: string;
  /** What stands above the chart: a title, a headline figure, a range selector. */
  header?: ReactNode;
  loading: boolean;
  chart: AreaChartProps;
  /** Said in the chart's place when no series has a point; without it an empty chart is drawn. */
  emptyMessage?: string;
}

export function ChartPanel({ label, labelledBy, header, loading, chart, emptyMessage }: ChartPanelProps) {
  const empty = emptyMessage !== undefined && chart.series.every((line) => line.values.length === 0);
  let body: ReactNode;
  if (loading) {
    body = <ChartLoading height={chart.height} />;
  } else if (empty) {
    body = (
      <div className="flex items-center justify-center" style={{ height: chart.height }}>
        <MessageBlock message={emptyMessage} />
      </div>
    );
  } else {
    body = <AreaChart {...chart} />;
  }
  return (
    <Panel as="section" aria-label={label} aria-labelledby={labelledBy} className="p-5">
      {header}
      {body}
    </Panel>
  );
}
