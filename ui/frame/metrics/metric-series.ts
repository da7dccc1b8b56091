/** Per-bucket series read out of a time series answer, shared by the insight views and the event tabs. */
import { formatShortDate } from "../format";

/** A figure as the backend may send it: missing, null or not a finite number all count as 0. */
export function figure(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** The buckets of an answer; a missing or malformed list is empty. */
export function bucketsOf<Point>(data: readonly Point[] | null | undefined): readonly Point[] {
  return Array.isArray(data) ? (data as readonly Point[]) : [];
}

export function fieldSeries<Point>(buckets: readonly Point[], field: keyof Point): number[] {
  return buckets.map((bucket) => figure(bucket[field]));
}

/** numerator / denominator × scale per bucket; a bucket whose divisor is 0 contributes 0. */
export function ratioSeries<Point>(
  buckets: readonly Point[],
  numerator: keyof Point,
  denominator: keyof Point,
  scale = 1,
): number[] {
  return buckets.map((bucket) => ratio(figure(bucket[numerator]), figure(bucket[denominator]), scale));
}

export function ratio(numerator: number, denominator: number, scale = 1): number {
  return denominator > 0 ? (numerator / denominator) * scale : 0;
}

/** The horizontal labels of a series' buckets. */
export function bucketDates(buckets: readonly { date?: string | number | null }[]): string[] {
  return buckets.map((bucket) => (bucket.date == null ? "" : formatShortDate(bucket.date)));
}
