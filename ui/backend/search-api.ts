import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId, MediaLink } from "./backend-records";

export interface SearchResult {
  // The known kinds, and any other the backend may add (`string & {}` keeps the known ones visible).
  type?: "person" | "venue" | "event" | (string & {}) | null;
  id?: BackendId;
  firstName?: string | null;
  lastName?: string | null;
  userName?: string | null;
  avatar?: MediaLink | null;
  name?: string | null;
  address?: string | null;
  logo?: MediaLink | null;
  venueName?: string | null;
  flyer?: MediaLink | null;
  /** An event the caller runs, alone or with a team: it opens in the event workspace. */
  isMine?: boolean | null;
}

export interface SearchSuggestions {
  recentSearches?: Array<{ id?: BackendId; query?: string | null; displayName?: string | null }> | null;
  mutualFollowSuggestions?: Array<{
    id?: BackendId;
    firstName?: string | null;
    lastName?: string | null;
    userName?: string | null;
    avatar?: MediaLink | null;
    mutualCount?: number | null;
  }> | null;
}

export const searchApi = {
  search: (query: string) => apiClient.get<{ results?: SearchResult[] | null }>(apiPath`/api/search?q=${query}`),
  getSuggestions: () => apiClient.get<SearchSuggestions>("/api/search/suggestions"),
  /** Keeps the text among the recent searches; sent when a result is opened, not on every keystroke. */
  recordSearch: (query: string, displayName?: string | null) =>
    apiClient.post("/api/search/recent", { query, displayName: displayName ?? null }),
} as const;
