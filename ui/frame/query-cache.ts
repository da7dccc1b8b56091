/** The interface's one keyed query cache, created once for the whole run. */
import { QueryClient } from "@tanstack/react-query";
import type { QueryKey } from "@tanstack/react-query";
import { MINUTE_MS, SECOND_MS } from "./durations";

/** One retry after a second rides out a dropped connection without hammering a failing backend. */
const LOAD_RETRIES = 1;
const RETRY_DELAY_MS = SECOND_MS;
/** Answers no view has used for this long are dropped, bounding the cache over a long session. */
export const DEFAULT_RETENTION_MS = 5 * MINUTE_MS;

export const appQueryCache = new QueryClient({
  defaultOptions: {
    queries: {
      retry: LOAD_RETRIES,
      retryDelay: RETRY_DELAY_MS,
      refetchOnWindowFocus: false,
      gcTime: DEFAULT_RETENTION_MS,
      staleTime: 0,
    },
  },
});

/** Marks every cached query whose key begins with `prefix` stale and reloads those in use. */
export function invalidateQueries(prefix: QueryKey): Promise<void> {
  return appQueryCache.invalidateQueries({ queryKey: prefix });
}
