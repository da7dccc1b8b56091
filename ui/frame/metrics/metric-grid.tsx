/** The selectable metric cards of an insight view, in a grid of the given number of columns. */
import type { Metric } from "./metric";
import { MetricCard } from "./metric-card";

const COLUMNS = { 3: "grid-cols-3", 4: "grid-cols-4" } as const;

export interface MetricGridProps {
  metrics: readonly Metric[];
  selected: number;
  loading: boolean;
  columns: keyof typeof COLUMNS;
  withSparklines?: boolean;
  onSelect: (index: number) => void;
}

export function MetricGrid({ metrics, selected, loading, columns, withSparklines = false, onSelect }: MetricGridProps) {
  return (
    <div className={`grid gap-3 ${COLUMNS[columns]}`}>
      {metrics.map((metric, index) => (
        <MetricCard
          key={metric.id}
          metric={metric}
          selected={index === selected}
          loading={loading}
          withSparkline={withSparklines}
          onSelect={() => onSelect(index)}
        />
      ))}
    </div>
  );
}
