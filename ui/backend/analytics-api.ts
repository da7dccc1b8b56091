import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId } from "./backend-records";

export const TIME_RANGES = ["1D", "1W", "1M", "3M", "6M", "1Y"] as const;
export type TimeRange = (typeof TIME_RANGES)[number];
export const DEFAULT_TIME_RANGE: TimeRange = "1M";

type Figure = number | null | undefined;

export interface TrafficPoint {
  date?: string | number | null;
  views?: Figure;
  uniqueVisitors?: Figure;
  rsvps?: Figure;
  checkIns?: Figure;
  newEvents?: Figure;
}

export interface RevenuePoint {
  date?: string | number | null;
  grossRevenue?: Figure;
  netRevenue?: Figure;
  platformFees?: Figure;
  transactionCount?: Figure;
}

export interface TimeSeries<Point, Totals> {
  data?: Point[] | null;
  totals?: Totals | null;
}

export type DashboardTimeSeries = TimeSeries<
  TrafficPoint,
  { views?: Figure; uniqueVisitors?: Figure; rsvps?: Figure; checkIns?: Figure; newEvents?: Figure }
>;
export type RevenueTimeSeries = TimeSeries<
  RevenuePoint,
  {
    grossRevenue?: Figure;
    netRevenue?: Figure;
    platformFees?: Figure;
    transactionCount?: Figure;
    avgPerEvent?: Figure;
    avgPerTransaction?: Figure;
  }
>;
export type EventTimeSeries = TimeSeries<
  TrafficPoint,
  { views?: Figure; uniqueVisitors?: Figure; rsvps?: Figure; checkIns?: Figure; conversionRate?: Figure }
>;
export type EventRevenueTimeSeries = TimeSeries<
  RevenuePoint,
  { grossRevenue?: Figure; netRevenue?: Figure; platformFees?: Figure; transactionCount?: Figure }
>;

export interface MarketingStats {
  eventLinkViews?: Figure;
  uniqueVisitors?: Figure;
  totalRSVPs?: Figure;
  totalCheckIns?: Figure;
  conversionRate?: Figure;
}

/** One event's statistics within the answer for many: the event's own answer and its id. */
export interface EventMarketingStats extends MarketingStats {
  eventId?: BackendId | null;
}

/** The statistics of the events the caller may read; the others are listed as unavailable. */
export interface ManyMarketingStats {
  stats?: EventMarketingStats[] | null;
  unavailable?: BackendId[] | null;
}

/** The backend answers at most this many events in one statistics request. */
export const MARKETING_STATS_BATCH_LIMIT = 100;

/** Time series over a range and per-event marketing statistics. */
export const analyticsApi = {
  getDashboardTimeSeries: (range: TimeRange = DEFAULT_TIME_RANGE) =>
    apiClient.get<DashboardTimeSeries>(apiPath`/api/analytics/dashboard/timeseries?range=${range}`),
  getRevenueTimeSeries: (range: TimeRange = DEFAULT_TIME_RANGE) =>
    apiClient.get<RevenueTimeSeries>(apiPath`/api/analytics/revenue/timeseries?range=${range}`),
  getEventTimeSeries: (eventId: BackendId, range: TimeRange = DEFAULT_TIME_RANGE) =>
    apiClient.get<EventTimeSeries>(apiPath`/api/analytics/events/${eventId}/timeseries?range=${range}`),
  getEventRevenueTimeSeries: (eventId: BackendId, range: TimeRange = DEFAULT_TIME_RANGE) =>
    apiClient.get<EventRevenueTimeSeries>(apiPath`/api/analytics/events/${eventId}/revenue/timeseries?range=${range}`),
  getMarketingStats: (eventId: BackendId) =>
    apiClient.get<MarketingStats>(apiPath`/api/analytics/events/${eventId}/marketing/stats`),
  /** The same figures as `getMarketingStats` for up to MARKETING_STATS_BATCH_LIMIT events at once. */
  getManyMarketingStats: (eventIds: readonly BackendId[]) =>
    apiClient.get<ManyMarketingStats>(apiPath`/api/analytics/marketing-stats?eventIds=${eventIds.join(",")}`),
} as const;
