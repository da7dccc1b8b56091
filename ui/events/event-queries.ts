/** What the first three workspace tabs load for one event. */
import { queryOptions, skipToken } from "@tanstack/react-query";
import { analyticsApi } from "../backend/analytics-api";
import type { TimeRange } from "../backend/analytics-api";
import { eventsApi } from "../backend/index";
import type { BackendId } from "../backend/index";

const SECOND_MS = 1_000;

type OptionalId = BackendId | null | undefined;
const hasId = (id: OptionalId): id is BackendId => id !== null && id !== undefined && id !== "";

/** Shared with every other reader of one event, such as the event cards in messages. */
export const eventQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: ["event", eventId],
    queryFn: hasId(eventId) ? () => eventsApi.getEvent(eventId) : skipToken,
    staleTime: 120 * SECOND_MS,
  });

export const marketingStatsQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: ["marketing-stats", eventId],
    queryFn: hasId(eventId) ? () => analyticsApi.getMarketingStats(eventId) : skipToken,
    staleTime: 60 * SECOND_MS,
  });

/** Always stale: opening the tab or changing the range asks again, over any cached numbers. */
export const eventAnalyticsQuery = (eventId: OptionalId, range: TimeRange) =>
  queryOptions({
    queryKey: ["event-analytics-timeseries", eventId, range],
    queryFn: hasId(eventId) ? () => analyticsApi.getEventTimeSeries(eventId, range) : skipToken,
    staleTime: 0,
  });

export const eventRevenueQuery = (eventId: OptionalId, range: TimeRange) =>
  queryOptions({
    queryKey: ["event-revenue-timeseries", eventId, range],
    queryFn: hasId(eventId) ? () => analyticsApi.getEventRevenueTimeSeries(eventId, range) : skipToken,
    staleTime: 120 * SECOND_MS,
  });
