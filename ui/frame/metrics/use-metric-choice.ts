import { useState } from "react";

export interface MetricChoice<Item> {
  /** The chosen metric; the first when the choice is out of range, undefined only with no metrics. */
  metric: Item | undefined;
  selected: number;
  select: (index: number) => void;
}

/** Which of a view's metrics is charted; the first until the user picks another. */
export function useMetricChoice<Item>(metrics: readonly Item[]): MetricChoice<Item> {
  const [selected, select] = useState(0);
  return { metric: metrics[selected] ?? metrics[0], selected, select };
}
