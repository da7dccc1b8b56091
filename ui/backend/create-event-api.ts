import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId, EventSummary } from "./backend-records";

/** What the creation wizard fills in; fields without a value are left out of the body. */
export interface NewEvent {
  name?: string;
  description?: string;
  startDate?: string;
  endDate?: string;
  location?: string;
  venueId?: BackendId;
  isPublic?: boolean;
  isPaid?: boolean;
  maxCapacity?: number;
  doorCoverPriceCents?: number;
}

function withoutEmptyFields(fields: NewEvent): Partial<NewEvent> {
  return Object.fromEntries(
    Object.entries(fields).filter(([, value]) => value !== undefined && value !== null && value !== ""),
  );
}

export const createEventApi = {
  create: (fields: NewEvent) => apiClient.post<EventSummary>("/api/events", withoutEmptyFields(fields)),
  publish: (eventId: BackendId) => apiClient.patch(apiPath`/api/events/${eventId}`, { status: "published" }),
} as const;
