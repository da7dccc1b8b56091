/** What the search view loads through `appQueryCache`, and the one change it makes. */
import { mutationOptions, queryOptions, skipToken } from "@tanstack/react-query";
import { searchApi } from "../backend/index";
import type { SearchResult, SearchSuggestions } from "../backend/index";
import { MINUTE_MS, SECOND_MS } from "../frame/durations";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";

/** Texts shorter than this send nothing; spaces count. */
export const MIN_SEARCH_CHARS = 2;

const searchKey = keyFamily<[string]>("search");
const suggestionsKey = keyFamily("search-suggestions");

export const searchQuery = (text: string) =>
  queryOptions({
    queryKey: searchKey.of(text),
    queryFn:
      text.length >= MIN_SEARCH_CHARS
        ? async (): Promise<SearchResult[]> => (await searchApi.search(text)).results ?? []
        : skipToken,
    staleTime: 30 * SECOND_MS,
  });

export const searchSuggestionsQuery = queryOptions({
  queryKey: suggestionsKey.of(),
  queryFn: (): Promise<SearchSuggestions> => searchApi.getSuggestions(),
  staleTime: 5 * MINUTE_MS,
});

export interface OpenedSearch {
  query: string;
  displayName: string | null;
}

/** A result was opened: its search joins the recent ones. */
export const recordSearchMutation = mutationOptions({
  mutationFn: ({ query, displayName }: OpenedSearch) => searchApi.recordSearch(query, displayName),
  onSuccess: () => invalidateQueries(suggestionsKey.all),
});
