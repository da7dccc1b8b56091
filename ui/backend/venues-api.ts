import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId, EventSummary, MediaLink } from "./backend-records";

export interface VenueSummary {
  id?: BackendId;
  name?: string | null;
  address?: string | null;
  logo?: MediaLink | null;
  eventCount?: number | null;
  followerCount?: number | null;
}

export interface VenueDetail {
  name?: string | null;
  address?: string | null;
  city?: string | null;
  state?: string | null;
  description?: string | null;
  imageUrl?: string | null;
  logo?: MediaLink | null;
}

export const venuesApi = {
  getMyVenues: () => apiClient.get<VenueSummary[]>("/api/venues?myVenues=true"),
  getVenue: (venueId: BackendId) => apiClient.get<VenueDetail>(apiPath`/api/venues/${venueId}`),
  getVenueEvents: (venueId: BackendId) => apiClient.get<EventSummary[]>(apiPath`/api/venues/${venueId}/events`),
} as const;
