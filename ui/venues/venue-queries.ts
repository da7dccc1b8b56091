/** One venue's record, shared with the venue card in messages under the same key. */
import { queryOptions, skipToken } from "@tanstack/react-query";
import { venuesApi } from "../backend/index";
import { MINUTE_MS } from "../frame/durations";
import { hasId } from "../frame/optional-id";
import type { OptionalId } from "../frame/optional-id";
import { keyFamily } from "../frame/query-keys";

const venueKey = keyFamily<[OptionalId]>("venue");

export const venueQuery = (venueId: OptionalId) =>
  queryOptions({
    queryKey: venueKey.of(venueId),
    queryFn: hasId(venueId) ? () => venuesApi.getVenue(venueId) : skipToken,
    staleTime: 2 * MINUTE_MS,
  });
