/** The time series that the analytics and revenue views load, one cache entry per range. */
import { queryOptions } from "@tanstack/react-query";
import { analyticsApi } from "../backend/analytics-api";
import type { TimeRange } from "../backend/analytics-api";

const MINUTE_MS = 60_000;
/** Long enough that going back to a range a while later still shows its numbers at once. */
const SERIES_RETENTION_MS = 10 * MINUTE_MS;

/** Always stale: every visit and every range change asks again, over the cached numbers. */
export const analyticsTimeSeriesQuery = (range: TimeRange) =>
  queryOptions({
    queryKey: ["analytics-timeseries", range],
    queryFn: () => analyticsApi.getDashboardTimeSeries(range),
    staleTime: 0,
    gcTime: SERIES_RETENTION_MS,
  });

export const revenueTimeSeriesQuery = (range: TimeRange) =>
  queryOptions({
    queryKey: ["revenue-timeseries", range],
    queryFn: () => analyticsApi.getRevenueTimeSeries(range),
    staleTime: 2 * MINUTE_MS,
    gcTime: SERIES_RETENTION_MS,
  });
