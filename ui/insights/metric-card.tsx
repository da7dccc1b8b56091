/** A selectable metric: label, headline value, trend and, where asked, a sparkline. */
import { DeltaText } from "./delta-text";
import { LOADING_TEXT } from "./metric";
import type { Metric } from "./metric";
import { Sparkline } from "./sparkline";

const NO_TREND = { text: "\u2014", positive: true } as const;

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
    <button
      type="button"
      aria-pressed={selected}
      data-metric={metric.id}
      onClick={onSelect}
      className={`rounded-xl border p-4 text-left transition-colors ${
        selected ? "border-white/25 bg-white/[0.06]" : "border-white/10 bg-white/[0.02] hover:border-white/20"
      }`}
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
    </button>
  );
}
