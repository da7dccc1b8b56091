/** What the first three workspace tabs load for one event. */
import { queryOptions, skipToken } from "@tanstack/react-query";
import { analyticsApi, eventsApi } from "../backend/index";
import type { TimeRange } from "../backend/index";
import { SECOND_MS } from "../frame/durations";
import { hasId } from "../frame/optional-id";
import type { OptionalId } from "../frame/optional-id";
import { keyFamily } from "../frame/query-keys";

const eventKey = keyFamily<[OptionalId]>("event");
const eventAnalyticsKey = keyFamily<[OptionalId, TimeRange]>("event-analytics-timeseries");
const eventRevenueKey = keyFamily<[OptionalId, TimeRange]>("event-revenue-timeseries");

/** Shared with every other reader of one event, such as the event cards in messages. */
export const eventQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: eventKey.of(eventId),
    queryFn: hasId(eventId) ? () => eventsApi.getEvent(eventId) : skipToken,
    staleTime: 120 * SECOND_MS,
  });

/** Always stale: opening the tab or changing the range asks again, over any cached numbers. */
export const eventAnalyticsQuery = (eventId: OptionalId, range: TimeRange) =>
  queryOptions({
    queryKey: eventAnalyticsKey.of(eventId, range),
    queryFn: hasId(eventId) ? () => analyticsApi.getEventTimeSeries(eventId, range) : skipToken,
    staleTime: 0,
  });

export const eventRevenueQuery = (eventId: OptionalId, range: TimeRange) =>
  queryOptions({
    queryKey: eventRevenueKey.of(eventId, range),
    queryFn: hasId(eventId) ? () => analyticsApi.getEventRevenueTimeSeries(eventId, range) : skipToken,
    staleTime: 120 * SECOND_MS,
  });
