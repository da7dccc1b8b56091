/** A selectable metric: label, headline value, trend and, where asked, a sparkline. */
import { Panel } from "../panel";
import { DeltaText } from "./delta-text";
import { LOADING_TEXT, NO_TREND } from "./metric";
import type { Metric } from "./metric";
import { Sparkline } from "./sparkline";

export interface MetricCardProps {
  metric: Metric;
  selected: boolean;
  loading: boolean;
  withSparkline?: boolean;
  onSelect: () => void;
}

export function MetricCard({ metric, selected, loading, withSparkline = false, onSelect }: MetricCardProps) {
  // While a range has never loaded there is no trend to tell; deltas read as no change.
  const delta = loading ? NO_TREND : metric.delta;
  return (
    <Panel
      as="button"
      type="button"
      surface={selected ? "selected" : "flat"}
      interactive={!selected}
      aria-pressed={selected}
      data-metric={metric.id}
      onClick={onSelect}
      className="p-4 text-left transition-colors"
    >
      <div className="flex items-center justify-between gap-2 text-xs text-slate-400">
        <span className="truncate">{metric.label}</span>
        {selected && <span className="size-1.5 shrink-0 rounded-full" style={{ backgroundColor: metric.color }} />}
      </div>
      <div data-value className="mt-1.5 text-xl font-semibold text-white tabular-nums">
        {loading ? LOADING_TEXT : metric.value}
      </div>
      <div className="mt-1 flex h-3.5 items-center justify-between gap-2">
        <DeltaText delta={delta} />
        {withSparkline && !loading && metric.series.length > 1 && (
          <Sparkline values={metric.series} color={metric.color} selected={selected} />
        )}
      </div>
    </Panel>
  );
}
