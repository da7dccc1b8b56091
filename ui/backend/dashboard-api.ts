import { analyticsApi, MARKETING_STATS_BATCH_LIMIT } from "./analytics-api";
import type { EventMarketingStats, MarketingStats } from "./analytics-api";
import type { BackendId, EventSummary } from "./backend-records";
import { numberOrZero } from "./json-fields";
import { getMyEvents } from "./my-events";

export interface DashboardStats {
  totalEvents: number;
  totalRSVPs: number;
  totalCheckIns: number;
  totalViews: number;
  totalUniqueVisitors: number;
  /** RSVPs per hundred unique visitors, one decimal. */
  engagementRate: number;
  events: EventSummary[];
}

/** Told each event's statistics as the backend answered them, in the per-event answer's shape. */
export type EventStatsListener = (eventId: BackendId, stats: MarketingStats) => void;

export interface DashboardStatsOptions {
  onEventStats?: EventStatsListener;
}

/** Stands in for an event whose statistics failed: its RSVPs are at least its attendees. */
function substituteStats(event: EventSummary): MarketingStats {
  return {
    eventLinkViews: 0,
    uniqueVisitors: 0,
    totalRSVPs: numberOrZero(event, "attendeeCount"),
    totalCheckIns: 0,
    conversionRate: 0,
  };
}

function roundToOneDecimal(value: number): number {
  return Math.round(value * 10) / 10;
}

function inBatches<T>(items: readonly T[], size: number): T[][] {
  const batches: T[][] = [];
  for (let start = 0; start < items.length; start += size) batches.push(items.slice(start, start + size));
  return batches;
}

/** The per-event answer inside a batch entry: the entry without its id. */
function ownAnswer({ eventId: _eventId, ...stats }: EventMarketingStats): MarketingStats {
  return stats;
}

/**
 * Statistics by event id (as text) for one batch of ids. Should the batch request fail, as against
 * a backend that lacks it, each event is asked on its own, so the totals stay as complete as they
 * can be; an event that fails either way is left out.
 */
async function statsOfBatch(ids: readonly BackendId[]): Promise<Map<string, MarketingStats>> {
  const found = new Map<string, MarketingStats>();
  try {
    const answer = await analyticsApi.getManyMarketingStats(ids);
    for (const entry of answer.stats ?? []) {
      if (entry.eventId !== undefined && entry.eventId !== null) found.set(String(entry.eventId), ownAnswer(entry));
    }
  } catch {
    await Promise.all(
      ids.map(async (id) => {
        try {
          found.set(String(id), await analyticsApi.getMarketingStats(id));
        } catch {
          // Counted from the event's own fields below, as the statistics are out of reach.
        }
      }),
    );
  }
  return found;
}

/**
 * Headline figures summed over the organiser's events. The statistics of all events come in one
 * request per MARKETING_STATS_BATCH_LIMIT events; each event's figures are handed to
 * `onEventStats`, so that a cache can keep them under the event's own key.
 */
async function getDashboardStats(options: DashboardStatsOptions = {}): Promise<DashboardStats> {
  const events = await getMyEvents();
  const ids = events.flatMap((event) => (event.id === undefined || event.id === null ? [] : [event.id]));
  const answered = new Map<string, MarketingStats>();
  const batches = await Promise.all(inBatches(ids, MARKETING_STATS_BATCH_LIMIT).map(statsOfBatch));
  for (const batch of batches) for (const [id, stats] of batch) answered.set(id, stats);
  for (const id of ids) {
    const stats = answered.get(String(id));
    if (stats !== undefined) options.onEventStats?.(id, stats);
  }

  const perEvent = events.map((event) =>
    event.id === undefined || event.id === null
      ? substituteStats(event)
      : (answered.get(String(event.id)) ?? substituteStats(event)),
  );
  const sum = (field: keyof MarketingStats) => perEvent.reduce((total, stats) => total + numberOrZero(stats, field), 0);
  const totalRSVPs = sum("totalRSVPs");
  const totalUniqueVisitors = sum("uniqueVisitors");
  return {
    totalEvents: events.length,
    totalRSVPs,
    totalCheckIns: sum("totalCheckIns"),
    totalViews: sum("eventLinkViews"),
    totalUniqueVisitors,
    engagementRate: totalUniqueVisitors === 0 ? 0 : roundToOneDecimal((totalRSVPs / totalUniqueVisitors) * 100),
    events,
  };
}

export const dashboardApi = { getDashboardStats } as const;
