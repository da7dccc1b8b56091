/** Query definitions and mutations that several views share through `appQueryCache`. */
import { mutationOptions, queryOptions, skipToken } from "@tanstack/react-query";
import { analyticsApi, dashboardApi, eventsApi, followApi, pricingApi, profileApi, venuesApi } from "../backend/index";
import type { BackendId, MarketingStats } from "../backend/index";
import { SECOND_MS } from "./durations";
import { hasId } from "./optional-id";
import type { OptionalId } from "./optional-id";
import { appQueryCache, DEFAULT_RETENTION_MS, invalidateQueries } from "./query-cache";
import { keyFamily } from "./query-keys";

/** Attendee lists are paged at this size everywhere they are shown. */
export const ATTENDEES_PAGE_SIZE = 30;

const dashboardStatsKey = keyFamily("dashboard-stats");
const marketingStatsKey = keyFamily<[OptionalId]>("marketing-stats");
const myEventsKey = keyFamily("my-events");
const eventAttendeesKey = keyFamily<[OptionalId, number, string, string]>("event-attendees");
const promoCodesKey = keyFamily<[OptionalId]>("promo-codes");
const profileKey = keyFamily("profile");
const myVenuesKey = keyFamily("my-venues");
const venueEventsKey = keyFamily<[OptionalId]>("venue-events");
const followersKey = keyFamily<[OptionalId]>("followers");
const followingKey = keyFamily<[OptionalId]>("following");

/** One event's marketing statistics, as its overview shows them. */
export const marketingStatsQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: marketingStatsKey.of(eventId),
    queryFn: hasId(eventId) ? () => analyticsApi.getMarketingStats(eventId) : skipToken,
    staleTime: 60 * SECOND_MS,
  });

/**
 * The dashboard's totals come from every event's statistics at once; each event's figures are
 * kept under that event's own key too, so its overview opens on the very numbers that were summed.
 */
function keepEventStats(eventId: BackendId, stats: MarketingStats) {
  appQueryCache.setQueryData(marketingStatsKey.of(eventId), stats);
}

export const dashboardStatsQuery = queryOptions({
  queryKey: dashboardStatsKey.of(),
  queryFn: () => dashboardApi.getDashboardStats({ onEventStats: keepEventStats }),
  staleTime: 60 * SECOND_MS,
  gcTime: DEFAULT_RETENTION_MS,
});

export const myEventsQuery = queryOptions({
  queryKey: myEventsKey.of(),
  queryFn: () => eventsApi.getMyEvents(),
  staleTime: 120 * SECOND_MS,
});

export const eventAttendeesQuery = (eventId: OptionalId, page: number, search: string, status: string) =>
  queryOptions({
    queryKey: eventAttendeesKey.of(eventId, page, search, status),
    queryFn: hasId(eventId)
      ? () =>
          eventsApi.getEventAttendees(eventId, {
            page,
            limit: ATTENDEES_PAGE_SIZE,
            search: search === "" ? undefined : search,
            status: status === "" ? undefined : status,
          })
      : skipToken,
    staleTime: 30 * SECOND_MS,
  });

export const promoCodesQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: promoCodesKey.of(eventId),
    queryFn: hasId(eventId) ? () => pricingApi.getPromoCodes(eventId) : skipToken,
    staleTime: 60 * SECOND_MS,
  });

export const profileQuery = queryOptions({
  queryKey: profileKey.of(),
  queryFn: () => profileApi.getProfile(),
  staleTime: 60 * SECOND_MS,
});

export const myVenuesQuery = queryOptions({
  queryKey: myVenuesKey.of(),
  queryFn: () => venuesApi.getMyVenues(),
  staleTime: 120 * SECOND_MS,
});

export const venueEventsQuery = (venueId: OptionalId) =>
  queryOptions({
    queryKey: venueEventsKey.of(venueId),
    queryFn: hasId(venueId) ? () => venuesApi.getVenueEvents(venueId) : skipToken,
    staleTime: 60 * SECOND_MS,
  });

export const followersQuery = (userId: OptionalId) =>
  queryOptions({
    queryKey: followersKey.of(userId),
    queryFn: hasId(userId) ? () => followApi.getFollowers(userId) : skipToken,
    staleTime: 30 * SECOND_MS,
  });

export const followingQuery = (userId: OptionalId) =>
  queryOptions({
    queryKey: followingKey.of(userId),
    queryFn: hasId(userId) ? () => followApi.getFollowing(userId) : skipToken,
    staleTime: 30 * SECOND_MS,
  });

export const deletePromoCodeMutation = (eventId: BackendId) =>
  mutationOptions({
    mutationFn: (codeId: BackendId) => pricingApi.deletePromoCode(eventId, codeId),
    onSuccess: () => invalidateQueries(promoCodesKey.of(eventId)),
  });

export interface PromoCodeToggle {
  codeId: BackendId;
  isActive: boolean;
}

export const togglePromoCodeMutation = (eventId: BackendId) =>
  mutationOptions({
    mutationFn: ({ codeId, isActive }: PromoCodeToggle) => pricingApi.togglePromoCode(eventId, codeId, isActive),
    onSuccess: () => invalidateQueries(promoCodesKey.of(eventId)),
  });
