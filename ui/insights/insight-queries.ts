/** The time series that the analytics and revenue views load, one cache entry per range. */
import { queryOptions } from "@tanstack/react-query";
import { analyticsApi } from "../backend/index";
import type { TimeRange } from "../backend/index";
import { MINUTE_MS } from "../frame/durations";
import { keyFamily } from "../frame/query-keys";

/** Long enough that going back to a range a while later still shows its numbers at once. */
const SERIES_RETENTION_MS = 10 * MINUTE_MS;

const analyticsSeriesKey = keyFamily<[TimeRange]>("analytics-timeseries");
const revenueSeriesKey = keyFamily<[TimeRange]>("revenue-timeseries");

/** Always stale: every visit and every range change asks again, over the cached numbers. */
export const analyticsTimeSeriesQuery = (range: TimeRange) =>
  queryOptions({
    queryKey: analyticsSeriesKey.of(range),
    queryFn: () => analyticsApi.getDashboardTimeSeries(range),
    staleTime: 0,
    gcTime: SERIES_RETENTION_MS,
  });

export const revenueTimeSeriesQuery = (range: TimeRange) =>
  queryOptions({
    queryKey: revenueSeriesKey.of(range),
    queryFn: () => analyticsApi.getRevenueTimeSeries(range),
    staleTime: 2 * MINUTE_MS,
    gcTime: SERIES_RETENTION_MS,
  });
