/** What the search view shows before two characters are typed: recent searches and suggested people. */
import { useQuery } from "@tanstack/react-query";
import { Search } from "lucide-react";
import { searchSuggestionsQuery } from "./search-queries";

/** The view lists at most this many of each. */
const SHOWN_PER_LIST = 5;

function SectionHeading({ text }: { text: string }) {
  return <h2 className="mb-1 px-3 text-xs font-medium tracking-wider text-quiet uppercase">{text}</h2>;
}

export function SearchSuggestions({ onPick }: { onPick: (text: string) => void }) {
  const { data } = useQuery(searchSuggestionsQuery);
  const recent = (data?.recentSearches ?? []).slice(0, SHOWN_PER_LIST);
  const people = (data?.mutualFollowSuggestions ?? []).slice(0, SHOWN_PER_LIST);
  if (recent.length === 0 && people.length === 0) return null;
  return (
    <div className="space-y-6">
      {recent.length > 0 && (
        <section aria-label="Recent searches">
          <SectionHeading text="Recent" />
          <ul>
            {recent.map((entry, index) => {
              const text = entry.displayName || entry.query || "";
              return (
                <li key={entry.id ?? `recent-${index}`}>
                  <button
                    type="button"
                    onClick={() => onPick(text)}
                    className="flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left text-sm text-body hover:bg-white/5"
                  >
                    <Search size={14} aria-hidden="true" className="text-faint" />
                    <span className="truncate">{text}</span>
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {people.length > 0 && (
        <section aria-label="Suggested people">
          <SectionHeading text="Suggested" />
          <ul>
            {people.map((person, index) => (
              <li key={person.id ?? `person-${index}`} className="flex items-center gap-3 px-3 py-2">
                {person.avatar?.url ? (
                  <img src={person.avatar.url} alt="" className="size-8 shrink-0 rounded-full object-cover" />
                ) : (
                  <span
                    aria-hidden="true"
                    className="flex size-8 shrink-0 items-center justify-center rounded-full bg-white/10 text-xs font-semibold text-slate-300"
                  >
                    {(person.firstName ?? "").charAt(0).toUpperCase()}
                  </span>
                )}
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm text-white">
                    {`${person.firstName ?? ""} ${person.lastName ?? ""}`}
                  </span>
                  {person.userName && <span className="block truncate text-xs text-quiet">@{person.userName}</span>}
                </span>
                {(person.mutualCount ?? 0) > 0 && (
                  <span className="shrink-0 text-xs text-quiet">{person.mutualCount} mutual</span>
                )}
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
