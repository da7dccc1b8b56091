/** Query definitions and mutations that several views share through `appQueryCache`. */
import { mutationOptions, queryOptions, skipToken } from "@tanstack/react-query";
import { dashboardApi, eventsApi, followApi, pricingApi, profileApi, venuesApi } from "../backend/index";
import type { BackendId } from "../backend/index";
import { DEFAULT_RETENTION_MS, invalidateQueries } from "./query-cache";

const SECONDS = 1_000;
/** Attendee lists are paged at this size everywhere they are shown. */
export const ATTENDEES_PAGE_SIZE = 30;

type OptionalId = BackendId | null | undefined;

const hasId = (id: OptionalId): id is BackendId => id !== null && id !== undefined && id !== "";

export const dashboardStatsQuery = queryOptions({
  queryKey: ["dashboard-stats"],
  queryFn: () => dashboardApi.getDashboardStats(),
  staleTime: 60 * SECONDS,
  gcTime: DEFAULT_RETENTION_MS,
});

export const myEventsQuery = queryOptions({
  queryKey: ["my-events"],
  queryFn: () => eventsApi.getMyEvents(),
  staleTime: 120 * SECONDS,
});

export const eventAttendeesQuery = (eventId: OptionalId, page: number, search: string, status: string) =>
  queryOptions({
    queryKey: ["event-attendees", eventId, page, search, status],
    queryFn: hasId(eventId)
      ? () =>
          eventsApi.getEventAttendees(eventId, {
            page,
            limit: ATTENDEES_PAGE_SIZE,
            search: search === "" ? undefined : search,
            status: status === "" ? undefined : status,
          })
      : skipToken,
    staleTime: 30 * SECONDS,
  });

export const promoCodesQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: ["promo-codes", eventId],
    queryFn: hasId(eventId) ? () => pricingApi.getPromoCodes(eventId) : skipToken,
    staleTime: 60 * SECONDS,
  });

export const profileQuery = queryOptions({
  queryKey: ["profile"],
  queryFn: () => profileApi.getProfile(),
  staleTime: 60 * SECONDS,
});

export const myVenuesQuery = queryOptions({
  queryKey: ["my-venues"],
  queryFn: () => venuesApi.getMyVenues(),
  staleTime: 120 * SECONDS,
});

export const venueEventsQuery = (venueId: OptionalId) =>
  queryOptions({
    queryKey: ["venue-events", venueId],
    queryFn: hasId(venueId) ? () => venuesApi.getVenueEvents(venueId) : skipToken,
    staleTime: 60 * SECONDS,
  });

export const followersQuery = (userId: OptionalId) =>
  queryOptions({
    queryKey: ["followers", userId],
    queryFn: hasId(userId) ? () => followApi.getFollowers(userId) : skipToken,
    staleTime: 30 * SECONDS,
  });

export const followingQuery = (userId: OptionalId) =>
  queryOptions({
    queryKey: ["following", userId],
    queryFn: hasId(userId) ? () => followApi.getFollowing(userId) : skipToken,
    staleTime: 30 * SECONDS,
  });

export const deletePromoCodeMutation = (eventId: BackendId) =>
  mutationOptions({
    mutationFn: (codeId: BackendId) => pricingApi.deletePromoCode(eventId, codeId),
    onSuccess: () => invalidateQueries(["promo-codes", eventId]),
  });

export interface PromoCodeToggle {
  codeId: BackendId;
  isActive: boolean;
}

export const togglePromoCodeMutation = (eventId: BackendId) =>
  mutationOptions({
    mutationFn: ({ codeId, isActive }: PromoCodeToggle) => pricingApi.togglePromoCode(eventId, codeId, isActive),
    onSuccess: () => invalidateQueries(["promo-codes", eventId]),
  });
