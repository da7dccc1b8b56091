import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { EventSummary, UserRecord } from "./backend-records";
import { errorMessage, fieldOf } from "./json-fields";

/** The organiser list is one page; dashboards sum over it. */
export const MY_EVENTS_LIMIT = 100;

const PRIMARY_PATH = `/api/events?myEvents=true&limit=${MY_EVENTS_LIMIT}`;
const SECONDARY_PATH = "/api/events/my-events";

/** The answer itself when it is a list, else the first of the named fields that is a list, else []. */
function listIn(answer: unknown, fields: readonly string[]): EventSummary[] {
  if (Array.isArray(answer)) return answer as EventSummary[];
  for (const field of fields) {
    const list = fieldOf(answer, field);
    if (Array.isArray(list)) return list as EventSummary[];
  }
  return [];
}

/**
 * The organiser's events from the first source that answers. Never fails: a backend that cannot be
 * reached reads as an organiser without events, which every view can show.
 */
export async function getMyEvents(): Promise<EventSummary[]> {
  try {
    return listIn(await apiClient.get(PRIMARY_PATH), ["events", "data"]);
  } catch (primaryFailure) {
    console.warn(`[getMyEvents] primary failed, trying ${SECONDARY_PATH}:`, errorMessage(primaryFailure));
  }
  try {
    return listIn(await apiClient.get(SECONDARY_PATH), ["events"]);
  } catch {
    // Falls through to the owner query below.
  }
  try {
    const me = await apiClient.get<UserRecord>("/api/auth/me");
    // Without an id the owner query would ask for some other list; that source has failed.
    if (me?.id === undefined || me.id === null) return [];
    return listIn(await apiClient.get(apiPath`/api/events?ownerId=${me.id}&limit=${MY_EVENTS_LIMIT}`), ["events"]);
  } catch {
    return [];
  }
}
