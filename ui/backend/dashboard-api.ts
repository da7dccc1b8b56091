import { analyticsApi } from "./analytics-api";
import type { MarketingStats } from "./analytics-api";
import type { EventSummary } from "./backend-records";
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

/** Headline figures summed over the organiser's events, one statistics request per event at once. */
async function getDashboardStats(): Promise<DashboardStats> {
  const events = await getMyEvents();
  const perEvent = await Promise.all(
    events.map((event) =>
      event.id === undefined || event.id === null
        ? Promise.resolve(substituteStats(event))
        : analyticsApi.getMarketingStats(event.id).catch(() => substituteStats(event)),
    ),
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
