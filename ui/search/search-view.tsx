/**
 * Search: events, venues and people by free text. Every change of the text is its own search, with
 * no delay; texts under two characters show the suggestions instead. Opening a result records the
 * search among the recent ones and opens what the result names where a view for it exists.
 */
import { useMutation, useQuery } from "@tanstack/react-query";
import { Search, X } from "lucide-react";
import { useState } from "react";
import type { SearchResult } from "../backend/index";
import { profileQuery } from "../frame/queries";
import { Spinner } from "../frame/spinner";
import type { ViewContext } from "../frame/view-context";
import { MIN_SEARCH_CHARS, recordSearchMutation, searchQuery } from "./search-queries";
import { resultTitle, SearchResultRow } from "./search-result-row";
import { SearchSuggestions } from "./search-suggestions";

function SearchResults({ text, onOpen }: { text: string; onOpen: (result: SearchResult) => void }) {
  const { data, isPending } = useQuery(searchQuery(text));
  if (isPending) {
    return (
      <div className="flex h-40 items-center justify-center text-quiet" role="status" aria-label="Searching">
        <Spinner size={24} />
      </div>
    );
  }
  const results = data ?? [];
  if (results.length === 0) {
    return (
      <div className="flex h-40 items-center justify-center text-sm text-faint">{`No results for \u201c${text}\u201d`}</div>
    );
  }
  return (
    <ul aria-label="Search results">
      {results.map((result, index) => (
        <li key={`${result.type ?? "unknown"}-${result.id ?? index}`}>
          <SearchResultRow result={result} onOpen={() => onOpen(result)} />
        </li>
      ))}
    </ul>
  );
}

export function SearchView({ navigate, openEvent, openVenue }: Partial<ViewContext>) {
  const [text, setText] = useState("");
  const record = useMutation(recordSearchMutation);
  const { data: me } = useQuery(profileQuery);

  const open = (result: SearchResult) => {
    record.mutate({ query: text, displayName: resultTitle(result) || null });
    if (result.id === undefined) return;
    if (result.type === "event" && result.isMine === true) openEvent?.(result.id);
    else if (result.type === "venue") openVenue?.(result.id);
    else if (result.type === "person" && me?.id !== undefined && result.id === me.id) navigate?.("profile");
  };

  return (
    <div className="mx-auto max-w-2xl space-y-6 p-6">
      <div>
        <h1 className="text-2xl font-semibold text-white">Search</h1>
        <p className="text-sm text-quiet">Find events, venues, and people</p>
      </div>
      <div className="relative">
        <Search size={16} aria-hidden="true" className="absolute top-1/2 left-3 -translate-y-1/2 text-faint" />
        <input
          type="text"
          value={text}
          onChange={(event) => setText(event.target.value)}
          placeholder="Search events, venues, people..."
          aria-label="Search events, venues, people"
          className="w-full rounded-xl border border-white/10 bg-white/[0.03] py-2.5 pr-10 pl-9 text-sm text-white placeholder:text-faint focus:border-white/25 focus:outline-none"
        />
        {text !== "" && (
          <button
            type="button"
            aria-label="Clear search"
            onClick={() => setText("")}
            className="absolute top-1/2 right-3 flex size-5 -translate-y-1/2 items-center justify-center rounded-full bg-white/10 text-quiet hover:text-white"
          >
            <X size={12} />
          </button>
        )}
      </div>
      {text.length < MIN_SEARCH_CHARS ? (
        <SearchSuggestions onPick={setText} />
      ) : (
        <SearchResults text={text} onOpen={open} />
      )}
    </div>
  );
}
