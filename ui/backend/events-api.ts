import { apiClient } from "./api-client";
import { apiPath, formQuery } from "./api-path";
import type { BackendId, EventSummary, FieldRecord, MediaLink, UserRecord } from "./backend-records";
import { getMyEvents } from "./my-events";

export interface EventDetail extends EventSummary {
  description?: string | null;
  isPaid?: boolean | null;
  isUserRegistered?: boolean | null;
}

export interface AttendeeQuery {
  page?: number;
  limit?: number;
  search?: string;
  status?: string;
}

export interface Attendee {
  id?: BackendId;
  firstName?: string | null;
  lastName?: string | null;
  userName?: string | null;
  avatar?: MediaLink | string | null;
  status?: string | null;
  tags?: string[] | null;
  createdAt?: string | number | null;
  checkedInAt?: string | number | null;
}

export interface AttendeeStatistics {
  totalAttendees?: number | null;
  signedUpAttendees?: number | null;
  verifiedAttendees?: number | null;
  checkedInAttendees?: number | null;
  pendingAttendees?: number | null;
}

export interface AttendeesPage {
  attendees?: Attendee[] | null;
  total?: number | null;
  hasNext?: boolean | null;
  statistics?: AttendeeStatistics | null;
}

export interface ContactQuery {
  page?: number;
  limit?: number;
  search?: string;
}

export interface Contact {
  id?: BackendId;
  firstName?: string | null;
  lastName?: string | null;
  userName?: string | null;
  avatar?: MediaLink | string | null;
  email?: string | null;
  phoneNumber?: string | null;
  eventCount?: number | null;
  lastSeenAt?: string | number | null;
  createdAt?: string | number | null;
  /** "events" for people who joined an event, "imported" for contacts brought from a file. */
  source?: string | null;
}

export interface ContactsPage {
  contacts?: Contact[] | null;
  total?: number | null;
  /** True when a broad search stopped counting: `total` is then how many at least. */
  totalIsLowerBound?: boolean | null;
  hasNext?: boolean | null;
}

function getEventAttendees(eventId: BackendId, options: AttendeeQuery = {}): Promise<AttendeesPage> {
  const query = formQuery([
    ["page", options.page],
    ["limit", options.limit],
    ["search", options.search],
    ["status", options.status],
  ]);
  return apiClient.get(apiPath`/api/events/${eventId}/attendees` + (query === "" ? "" : `?${query}`));
}

function getOwnerContacts(options: ContactQuery = {}): Promise<ContactsPage> {
  // The "?" stays even when no option has a value.
  const query = formQuery([
    ["page", options.page],
    ["limit", options.limit],
    ["search", options.search],
  ]);
  return apiClient.get(`/api/owner-contacts?${query}`);
}

/** The organiser's events, one event, its attendees, the organiser's contacts, RSVP. */
export const eventsApi = {
  getMyEvents,
  getEvent: (eventId: BackendId) => apiClient.get<EventDetail>(apiPath`/api/events/${eventId}`),
  getEventAttendees,
  getOwnerContacts,
  rsvpToEvent: (eventId: BackendId) => apiClient.post(apiPath`/api/events/${eventId}/rsvp`),
  waitlistEvent: (eventId: BackendId) => apiClient.post(apiPath`/api/events/${eventId}/rsvp`, { status: "requested" }),
  updateProfile: (fields: FieldRecord) => apiClient.patch<UserRecord>("/api/auth/me", fields),
} as const;
