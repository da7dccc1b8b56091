/** The state every time-series view starts from: a chosen range and the series loaded for it. */
import { useQuery } from "@tanstack/react-query";
import type { QueryKey, UseQueryOptions } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import { DEFAULT_TIME_RANGE } from "../../backend/index";
import type { TimeRange } from "../../backend/index";
import { preloadChart } from "../chart/chart";
import { bucketDates, bucketsOf } from "./metric-series";

/** What a series answer must carry for its buckets to be labelled on a chart. */
interface DatedSeries {
  data?: readonly { date?: string | number | null }[] | null;
}

export interface RangedSeries<Answer> {
  range: TimeRange;
  setRange: (range: TimeRange) => void;
  /** The answer for the range: fresh, or cached from an earlier visit while it is asked again. */
  answer: Answer | undefined;
  /** Only while the range has never loaded; a refresh over cached numbers is not loading. */
  loading: boolean;
  /** An answer for the range has arrived. */
  loaded: boolean;
  /** The horizontal label of each bucket. */
  dates: readonly string[];
}

/**
 * Loads the series of the chosen range (the default one when the view opens) and labels its buckets.
 * The chart's code is fetched while the first series loads, not after it.
 */
export function useRangedSeries<Answer extends DatedSeries, Key extends QueryKey>(
  seriesQuery: (range: TimeRange) => UseQueryOptions<Answer, Error, Answer, Key>,
): RangedSeries<Answer> {
  const [range, setRange] = useState<TimeRange>(DEFAULT_TIME_RANGE);
  useEffect(() => preloadChart(), []);
  const series = useQuery(seriesQuery(range));
  const dates = useMemo(() => bucketDates(bucketsOf(series.data?.data)), [series.data]);
  return { range, setRange, answer: series.data, loading: series.isPending, loaded: series.isSuccess, dates };
}
