/** A selectable metric of a time-series view: its headline, trend and the series its chart draws. */
import { seriesDelta } from "../format";
import type { SeriesDelta } from "../format";

export interface Metric {
  id: string;
  label: string;
  /** The headline over the whole range, already formatted. */
  value: string;
  delta: SeriesDelta;
  /** One number per bucket, in bucket order. */
  series: number[];
  color: string;
}

/** Shown for a value while its series has never loaded. */
export const LOADING_TEXT = "...";

/** The trend of a metric that has none to tell: while loading, or without a series. */
export const NO_TREND: SeriesDelta = { text: "\u2014", positive: true };

/** A metric whose trend is taken over its own series. */
export function trendMetric(id: string, label: string, value: string, series: number[], color: string): Metric {
  return { id, label, value, series, color, delta: seriesDelta(series) };
}
