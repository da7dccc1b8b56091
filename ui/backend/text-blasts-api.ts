import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId } from "./backend-records";

export const DEFAULT_BLAST_AUDIENCE = "all";

export interface TextBlast {
  id?: BackendId;
  message?: string | null;
  audienceFilter?: string | null;
  recipientCount?: number | null;
  deliveredCount?: number | null;
  failedCount?: number | null;
  createdAt?: string | number | null;
}

export interface RecipientCount {
  count?: number | null;
}

/** SMS broadcasts to all of the organiser's contacts or to one event's audience. */
export const textBlastsApi = {
  getCrossEventBlasts: () => apiClient.get<TextBlast[]>("/api/text-blasts"),
  getCrossEventRecipientCount: () => apiClient.get<RecipientCount>("/api/text-blasts/recipient-count"),
  sendCrossEventBlast: (message: string) => apiClient.post("/api/text-blasts", { message }),
  getEventBlasts: (eventId: BackendId) => apiClient.get<TextBlast[]>(apiPath`/api/events/${eventId}/text-blasts`),
  getEventRecipientCount: (eventId: BackendId, audience: string = DEFAULT_BLAST_AUDIENCE) =>
    apiClient.get<RecipientCount>(apiPath`/api/events/${eventId}/text-blasts/recipient-count?audience=${audience}`),
  sendEventBlast: (eventId: BackendId, message: string, audience: string = DEFAULT_BLAST_AUDIENCE) =>
    apiClient.post(apiPath`/api/events/${eventId}/text-blasts`, { message, audience }),
} as const;
